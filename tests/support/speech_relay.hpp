#pragma once
// A relay in front of a speech service that can stop passing the service's replies on: clients
// still connect and their requests still reach the service, but no answer comes back, as with a
// service stuck on its output.

#include <atomic>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"

namespace velmarox::testing {

class SpeechRelay {
  public:
    // `service_address` as SPEECHD_ADDRESS takes it: "unix_socket:PATH".
    explicit SpeechRelay(const std::string& service_address);
    ~SpeechRelay();
    SpeechRelay(const SpeechRelay&) = delete;
    SpeechRelay& operator=(const SpeechRelay&) = delete;

    // The value for SPEECHD_ADDRESS.
    std::string address() const;
    // Replies wait in the relay until pass_replies(), then go on in order.
    void hold_replies() { holding_ = true; }
    void pass_replies() { holding_ = false; }
    // How many connections clients have made through the relay so far.
    int connections() const { return connections_; }

  private:
    void run(const std::stop_token& stop);

    TempDir dir_;
    std::string service_path_;
    int listener_ = -1;
    std::atomic<bool> holding_ = false;
    std::atomic<int> connections_ = 0;
    std::jthread thread_;  // last: it uses the members above
};

}  // namespace velmarox::testing
