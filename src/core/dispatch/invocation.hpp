#pragma once
// One call of a named command as the dispatcher receives it, and the single answer it gets.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "dispatch/window.hpp"

namespace velmarox {

struct Answer {
    bool ok = false;   // reply (true) or rejection (false)
    std::string json;  // the reply or rejection value as compact JSON
};

// Called exactly once per invocation, possibly from a worker thread.
using AnswerChannel = std::function<void(Answer)>;

struct Invocation {
    std::string name;
    nlohmann::json args;           // the argument object the page passed
    Window* window = nullptr;      // the calling window; none in the headless runner
    AnswerChannel answer;
};

}  // namespace velmarox
