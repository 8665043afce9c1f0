#!/bin/sh
# Whatever a command does inside the sandbox stays there: files written to the
# sandbox's /tmp, /etc, /dev, /dev/shm and /sys never show up on the host, nor
# does the host interface the emulator makes for a LIF.
# The emulator itself refuses to build its trees outside the sandbox.
set -u
src=$1 build=$2
tag="sandbox-isolation-$$"
ifname="sbxiso$$"
fail=0
TARVOK_BUILD_DIR=$build "$src/emu/sandbox" --cards 1 -- sh -c "
  touch /tmp/$tag /etc/$tag /dev/$tag /dev/shm/$tag /sys/bus/pci/$tag /etc/korvex/$tag &&
  cardemu ctl ping >/dev/null && [ -x '$src/emu/sandbox' ] && [ -d /sys/devices/system/cpu ] &&
  cardemu ctl set 0 lif '1 name=$ifname host=1' && ip link show $ifname >/dev/null" ||
  { echo "sandbox run failed"; fail=1; }
if ip link show "$ifname" >/dev/null 2>&1; then
  echo "leaked onto the host: interface $ifname"; ip link del "$ifname"; fail=1
fi
for p in /tmp/$tag /etc/$tag /dev/$tag /dev/shm/$tag /sys/bus/pci/$tag /etc/korvex/$tag; do
  if [ -e "$p" ]; then echo "leaked onto the host: $p"; rm -f "$p"; fail=1; fi
done
out=$("$build/cardemu" serve --cards 1 2>&1)
rc=$?
if [ $rc -ne 2 ] || ! echo "$out" | grep -q "not a private tmpfs"; then
  echo "cardemu ran outside the sandbox (status $rc): $out"; fail=1
fi
# A sandbox whose command fails reports the command's status.
TARVOK_BUILD_DIR=$build "$src/emu/sandbox" --cards 0 -- sh -c 'exit 7'
[ $? -eq 7 ] || { echo "sandbox lost the command's status"; fail=1; }
exit $fail
