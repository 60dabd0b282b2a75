// The private speech service of the C++ tests, kept running for tests in other languages.
// Prints the SPEECHD_ADDRESS value on the first line; then answers each input line "spoken" with
// the lines spoken so far, then a line ".". Ends, and stops the service, at the end of its input.
#include <iostream>
#include <string>

#include "support/speech_service.hpp"

int main() {
    const velmarox::testing::PrivateSpeechService service;
    std::cout << service.address() << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        if (line != "spoken") continue;
        for (const auto& spoken : service.spoken()) std::cout << spoken << '\n';
        std::cout << "." << std::endl;
    }
}
