/*
 * Sends control requests to the card emulator over a Unix stream socket named ctl.sock in
 * $CARDEMU_RUN, or in /run/cardemu when that variable is unset. ctl_try sends the words,
 * half-closes the socket and reads the whole reply, whose first byte is the status ('0' for
 * success) and whose remaining bytes are the answer text. Both ctl overloads pass through ctl_try:
 * a refusal is recorded as a gtest failure, but the text is still returned so the test goes on.
 * cards and reset are single requests, and cards parses the answer's lines into card_info records.
 */
#include "tests/support/emu_ctl.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

namespace emu {

bool ctl_try(const std::vector<std::string>& args, std::string* answer) {
    answer->clear();
    const char* run = getenv("CARDEMU_RUN");
    std::string path = std::string(run ? run : "/run/cardemu") + "/ctl.sock";
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copying at most sizeof - 1 bytes keeps the last byte of the zeroed sun_path as its
    // terminator.
    strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    // A failed socket and a failed connect share this branch; the descriptor is closed only when
    // socket gave one.
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        *answer = "cannot reach the card emulator at " + path + ": " + strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    std::string req;
    for (const auto& a : args) {
        req += a;
        // Each word ends in a NUL, so words may hold blanks: {"fault", "clear"} goes out as
        // "fault\0clear\0".
        req.push_back('\0');
    }
    // One request per connection: the words, end of input, then the answer
    // (a status byte and the text) until the emulator closes.
    size_t sent = 0;
    while (sent < req.size()) {
        ssize_t n = send(fd, req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
        // A short send resumes from sent; a failed send gives up with errno's text.
        if (n <= 0) {
            *answer = std::string("send: ") + strerror(errno);
            close(fd);
            return false;
        }
        sent += n;
    }
    // Closing the write side is the end of input after which the emulator answers.
    shutdown(fd, SHUT_WR);
    std::string buf;
    char chunk[65536];
    ssize_t n;
    // An EINTR retries; the loop ends when the emulator closes (0) or on any other error.
    while ((n = recv(fd, chunk, sizeof(chunk), 0)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) buf.append(chunk, n);
    }
    close(fd);
    // Without even the status byte there is no answer to split.
    if (buf.empty()) {
        *answer = "no answer from the card emulator";
        return false;
    }
    *answer = buf.substr(1);
    return buf[0] == '0';
}

std::string ctl(const std::vector<std::string>& args) {
    std::string answer;
    if (!ctl_try(args, &answer)) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        ADD_FAILURE() << "cardemu ctl " << line << "failed: " << answer;
    }
    return answer;
}

std::string ctl(const std::string& line) {
    std::vector<std::string> args;
    std::istringstream in(line);
    std::string w;
    while (in >> w) args.push_back(w);
    return ctl(args);
}

std::vector<card_info> cards() {
    std::vector<card_info> out;
    std::istringstream in(ctl(std::vector<std::string>{"cards"}));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        card_info c;
        words >> c.index;
        std::string w;
        while (words >> w) {
            size_t eq = w.find('=');
            // A word without '=' gives eq == npos, so k and v are both the whole word; keys not
            // listed below are ignored.
            std::string k = w.substr(0, eq), v = w.substr(eq + 1);
            if (k == "bdf") c.bdf = v;
            else if (k == "host") c.host = v;
            else if (k == "rsc") c.rsc = v;
            else if (k == "grell") c.grell = v;
            else if (k == "core") c.core = v;
            else if (k == "eth") c.eth = v;
            else if (k == "aux") c.aux = v;
            else if (k == "rdma") c.rdma = v;
            else if (k == "serial") c.serial = v;
        }
        out.push_back(c);
    }
    return out;
}

void reset() { ctl(std::vector<std::string>{"reset"}); }

}  // namespace emu
