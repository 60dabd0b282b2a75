#pragma once
// A private speech-dispatcher for tests, run by tests/support/private_speechd.sh (which names
// its voices): its output module logs "voice|language|text" instead of sounding, then "end"
// once the utterance has had its time.

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace velmarox::testing {

class PrivateSpeechService {
  public:
    PrivateSpeechService();
    ~PrivateSpeechService();
    PrivateSpeechService(const PrivateSpeechService&) = delete;
    PrivateSpeechService& operator=(const PrivateSpeechService&) = delete;

    // The value for SPEECHD_ADDRESS.
    std::string address() const;
    bool running() const;
    // Ends the service, as a crash would; start() brings it back at the same address.
    void stop();
    void start();
    // The lines the output module wrote so far.
    std::vector<std::string> spoken() const;
    // Waits (a few seconds at most) until `text` has been spoken in `voice`; false if it never was.
    bool wait_for_speech(const std::string& voice, const std::string& text) const;

  private:
    TempDir dir_;
    mutable pid_t pid_ = -1;  // -1 once reaped
};

// The service every velmarox-invoke run of this test process talks to unless the test names
// its own SPEECHD_ADDRESS; started on first use, restarted when it has gone.
const PrivateSpeechService& shared_speech_service();

}  // namespace velmarox::testing
