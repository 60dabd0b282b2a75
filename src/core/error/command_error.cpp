/*
 * Turns a command failure into the name and message the page sees, and into the JSON rejection
 * built from them.
 */
#include "error/command_error.hpp"

#include "json/json_writer.hpp"

namespace velmarox {

std::string CommandError::name() const {
    switch (kind_) {
        case Kind::Generic: return "Generic";
        case Kind::ChannelClosed:
        // A closed channel reports as a shell error, and message() gives a fixed text in place of
        // its empty one.
        case Kind::Shell: return "Shell";
        case Kind::Io: return "Io";
        case Kind::Json: return "Json";
    }
    return "Generic";
}

std::string CommandError::message() const {
    return kind_ == Kind::ChannelClosed ? "sending on a closed channel" : text_;
}

std::string CommandError::wire_json() const {
    JsonWriter w;
    w.begin_object();
    w.key("message").string(message());
    w.key("name").string(name());
    w.end_object();
    return std::move(w).take();
}

}  // namespace velmarox
