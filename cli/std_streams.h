// The standard streams the framework prints its usage, help and errors to,
// set up on first use instead of at start-up.
//
// <iostream> gives every source file that includes it an object which sets
// up the C++ library's streams and locales when the program starts: with the
// library linked in, tens of microseconds and several dozen pages on every
// start, `tarvok -V` included, though most command lines print with stdio
// and never touch a stream. So the framework's sources declare the two
// streams they name themselves, exactly as <iostream> declares them, and
// call std_streams_ready() before the first output through either.
#pragma once

#include <ostream>

namespace std {
extern ostream cout;
extern ostream cerr;
}  // namespace std

namespace Cobalt::detail {

// Sets up std::cout, std::cerr and the rest once; later calls cost a test.
void std_streams_ready();

// std::cerr, ready.
std::ostream& std_err();

}  // namespace Cobalt::detail
