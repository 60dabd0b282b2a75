#pragma once
// A relay in front of a speech service that can misbehave as a service or its socket can: hold
// its replies back, cut them off, send too many or the wrong ones, drip them, or refuse
// connections. Clients still reach the service through it whenever it passes.

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include "support/temp_dir.hpp"

namespace velmarox::testing {

enum class RelayBehaviour {
    Pass,           // replies go on as the service sends them
    Stall,          // replies wait in the relay until it passes again
    StallMidReply,  // the first half of the next reply goes on, the rest waits
    ExtraReply,     // every reply is followed by one the client did not ask for
    Garbage,        // every reply is replaced by a line that is no reply
    ByteAtATime,    // replies go on one byte every 200 ms: each byte in time, the whole far too late
    Silent,         // connections are taken, but neither requests nor replies go on
    CloseMidReply,  // the first half of the next reply goes on, then the connection is closed
    Refuse,         // nothing listens at the address; open connections are closed
};

std::string_view relay_behaviour_name(RelayBehaviour behaviour);

class SpeechRelay {
  public:
    // `service_address` as SPEECHD_ADDRESS takes it: "unix_socket:PATH".
    explicit SpeechRelay(const std::string& service_address);
    ~SpeechRelay();
    SpeechRelay(const SpeechRelay&) = delete;
    SpeechRelay& operator=(const SpeechRelay&) = delete;

    // The value for SPEECHD_ADDRESS.
    std::string address() const;
    // Returns once the relay behaves so; going back to Pass lets held replies go on.
    void behave(RelayBehaviour behaviour);
    void hold_replies() { behave(RelayBehaviour::Stall); }
    void pass_replies() { behave(RelayBehaviour::Pass); }
    // How many connections clients have made through the relay so far.
    int connections() const { return connections_; }

  private:
    void run(const std::stop_token& stop, int listener);

    TempDir dir_;
    std::string service_path_;
    std::atomic<RelayBehaviour> behaviour_ = RelayBehaviour::Pass;
    std::atomic<RelayBehaviour> in_force_ = RelayBehaviour::Pass;
    std::atomic<int> connections_ = 0;
    std::jthread thread_;  // last: it uses the members above
};

}  // namespace velmarox::testing
