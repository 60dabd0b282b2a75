/*
 * Checks two helpers of the SSIP client. One is speech_address, which picks the service's address
 * from SPEECHD_ADDRESS, the runtime directory and the home folder; the other is ssip_message_data,
 * which frames text for sending.
 */
#include "devices/ssip_client.hpp"

#include <gtest/gtest.h>

namespace velmarox {
namespace {

TEST(SpeechAddress, ComesFromTheEnvironmentOrTheServicesPerUserSocket) {
    const struct {
        std::optional<std::string_view> address, runtime_dir, home;
        std::string expected;  // kind and place, or the start of the error
    } cases[] = {
        {"unix_socket:/tmp/s.sock", "/run/user/1", "/home/a", "unix /tmp/s.sock env"},
        {"unix_socket", "/run/user/1", "/home/a", "unix /run/user/1/speech-dispatcher/speechd.sock env"},
        {std::nullopt, "/run/user/1", "/home/a", "unix /run/user/1/speech-dispatcher/speechd.sock"},
        {"", std::nullopt, "/home/a", "unix /home/a/.cache/speech-dispatcher/speechd.sock"},
        {std::nullopt, "relative", std::nullopt, "error cannot find speech-dispatcher's socket"},
        {"inet_socket", std::nullopt, std::nullopt, "inet 127.0.0.1:6560 env"},
        {"inet_socket:192.168.0.34:6563", std::nullopt, std::nullopt, "inet 192.168.0.34:6563 env"},
        {"inet_socket:localhost", std::nullopt, std::nullopt, "inet 127.0.0.1:6560 env"},
        {"inet_socket:[::1]:7000", std::nullopt, std::nullopt, "inet ::1:7000 env"},
        {"inet_socket:speech.example", std::nullopt, std::nullopt,
         "error SPEECHD_ADDRESS must give the host"},
        {"inet_socket:127.0.0.1:99999", std::nullopt, std::nullopt, "error invalid port"},
        {"pipe:/x", std::nullopt, std::nullopt, "error invalid SPEECHD_ADDRESS"},
    };
    for (const auto& c : cases) {
        const auto address = speech_address(c.address, c.runtime_dir, c.home);
        std::string got;
        if (!address) {
            got = "error " + address.error().debug();
        } else if (address->kind == SpeechAddress::Kind::Unix) {
            got = "unix " + address->path + (address->from_environment ? " env" : "");
        } else {
            got = "inet " + address->host + ":" + std::to_string(address->port) +
                  (address->from_environment ? " env" : "");
        }
        // Error cases match by substring, after the six-character "error " prefix is removed.
        if (c.expected.starts_with("error ")) {
            EXPECT_NE(got.find(c.expected.substr(6)), std::string::npos) << got;
        } else {
            EXPECT_EQ(got, c.expected);
        }
    }
}

TEST(SsipMessageData, EndsEachLineWithCrLfAndDoublesALeadingDot) {
    EXPECT_EQ(ssip_message_data("Hello"), "Hello\r\n.\r\n");
    EXPECT_EQ(ssip_message_data(""), "\r\n.\r\n");
    // Both bare LF and CR LF become CR LF, and a line that starts with a dot gets one more, so "."
    // becomes ".." and "..b" becomes "...b". A line of one dot then ends the message, even for
    // empty text.
    EXPECT_EQ(ssip_message_data("a\n.\r\n..b\r\nc."), "a\r\n..\r\n...b\r\nc.\r\n.\r\n");
}

}  // namespace
}  // namespace velmarox
