#pragma once
// CommandError: what a command body returns when it fails. The dispatcher sends it to the page
// as {"message":...,"name":...}.

#include <expected>
#include <string>

namespace velmarox {

class CommandError {
public:
    enum class Kind { Generic, ChannelClosed, Shell, Io, Json };

    static CommandError generic(std::string message) { return {Kind::Generic, std::move(message)}; }
    static CommandError channel_closed() { return {Kind::ChannelClosed, {}}; }
    static CommandError shell(std::string text) { return {Kind::Shell, std::move(text)}; }
    static CommandError io(std::string text) { return {Kind::Io, std::move(text)}; }
    static CommandError json(std::string text) { return {Kind::Json, std::move(text)}; }

    Kind kind() const { return kind_; }
    std::string name() const;
    std::string message() const;
    // The rejection value as compact JSON, members in ascending key order.
    std::string wire_json() const;

    friend bool operator==(const CommandError&, const CommandError&) = default;

private:
    CommandError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

// The shell's display text for a configuration folder that cannot be resolved.
inline constexpr const char* unknown_path_text = "unknown path";

template <class T>
using CommandResult = std::expected<T, CommandError>;

}  // namespace velmarox
