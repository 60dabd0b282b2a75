// velmarox-invoke: the application's start-up without a window, then one command per line.
// Input lines:  {"cmd": NAME, "args": VALUE}
// Output lines: {"reply": VALUE} or {"reject": VALUE}
// Each invocation is answered before the next line is read, so answers come in input order.

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "dispatch/invoke_handler.hpp"
#include "json/json_writer.hpp"
#include "request/request_reader.hpp"
#include "dispatch/command_call.hpp"
#include "setup.hpp"

using namespace velmarox;

namespace {

// Written in pieces, so a large answer is not copied on its way out. Only one invocation is
// under way at a time, so nothing else writes between the pieces.
void write_line(const Answer& answer) {
    std::cout << (answer.ok ? "{\"reply\":" : "{\"reject\":") << answer.json << "}\n" << std::flush;
}

}  // namespace

int main() {
    const auto platform = make_platform();
    PlayerSender player = start_player();
    AsyncRuntime runtime;
    App app(*platform, runtime);
    setup(app, std::move(player));

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        auto parsed = parse_arguments(line);
        if (!parsed || !parsed->is_object() || !parsed->contains("cmd") || !(*parsed)["cmd"].is_string()) {
            write_line(reject_text("velmarox-invoke: expected {\"cmd\": NAME, \"args\": VALUE}"));
            continue;
        }
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        Invocation invocation;
        invocation.name = (*parsed)["cmd"].get<std::string>();
        invocation.args = parsed->contains("args") ? (*parsed)["args"] : nlohmann::json::object();
        invocation.answer = [&](Answer answer) {
            write_line(answer);
            std::lock_guard lock(mutex);
            done = true;
            answered.notify_one();
        };
        if (!invoke_handler(app, invocation)) {
            write_line(reject_text(not_found_text((*parsed)["cmd"].get<std::string>())));
            continue;
        }
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return done; });
    }
    // The end of input is a normal exit. Worker threads may still hold tasks of the store; the
    // program never waits for them.
    shut_down(app);
    std::cout.flush();
    std::_Exit(0);
}
