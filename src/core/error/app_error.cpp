/*
 * Builds the core's error values and their debug text. Operating-system errors become Os { ... }
 * forms through an errno-to-kind table, and other I/O failures become Custom { ... } forms.
 * debug() wraps either form in the kind's name.
 */
#include "error/app_error.hpp"

#include <cerrno>
#include <cstring>

#include "error/quoted.hpp"

namespace velmarox {
namespace {

// Maps an errno value to a kind name; any value not listed, zero included, gives Uncategorized.
std::string_view errno_kind(int e) {
    switch (e) {
        case ENOENT: return "NotFound";
        case EACCES:
        case EPERM: return "PermissionDenied";
        case EEXIST: return "AlreadyExists";
        case ENOTDIR: return "NotADirectory";
        case EISDIR: return "IsADirectory";
        case ENOTEMPTY: return "DirectoryNotEmpty";
        case EROFS: return "ReadOnlyFilesystem";
        case ENOSPC: return "StorageFull";
        case EFBIG: return "FileTooLarge";
        case EINVAL: return "InvalidInput";
        case EINTR: return "Interrupted";
        case EWOULDBLOCK: return "WouldBlock";
        case ETIMEDOUT: return "TimedOut";
        case EBUSY: return "ResourceBusy";
        case ENAMETOOLONG: return "InvalidFilename";
        case ECONNREFUSED: return "ConnectionRefused";
        case EPIPE: return "BrokenPipe";
        default: return "Uncategorized";
    }
}

}  // namespace

std::string_view kind_name(AppError::Kind kind) {
    switch (kind) {
        case AppError::Kind::Io: return "Io";
        case AppError::Kind::Yaml: return "Yaml";
        case AppError::Kind::Json: return "Json";
        case AppError::Kind::Zip: return "Zip";
        case AppError::Kind::Database: return "Database";
        case AppError::Kind::Migration: return "Migration";
        case AppError::Kind::Generic: return "Generic";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "Generic";
}

std::string os_error_debug(int errno_value) {
    std::string out = "Os { code: " + std::to_string(errno_value) + ", kind: ";
    out += errno_kind(errno_value);
    // strerror's text goes through quoted_form, so any quotes or control characters in it come out
    // escaped.
    out += ", message: " + quoted_form(std::strerror(errno_value)) + " }";
    return out;
}

AppError AppError::io(int errno_value) { return {Kind::Io, os_error_debug(errno_value)}; }

AppError AppError::io(const std::error_code& code) {
    // Both of these categories hold errno values, so the value alone rebuilds the Os form; an
    // error_code of 2 in the generic category gives the same text as io(2).
    if (code.category() == std::generic_category() || code.category() == std::system_category())
        return io(code.value());
    // The platform's own refusals: a path holding a NUL byte is bad input, not a system failure.
    return io_custom(code == std::errc::invalid_argument ? "InvalidInput" : "Other", code.message());
}

AppError AppError::io_custom(std::string_view kind, std::string_view message) {
    std::string out = "Custom { kind: ";
    out += kind;
    out += ", error: " + quoted_form(message) + " }";
    return {Kind::Io, std::move(out)};
}

std::string AppError::debug() const {
    std::string out(kind_name(kind_));
    out += '(';
    // Only Generic's message is quoted, because every other cause is already debug text:
    // generic("x") gives Generic("x"), while io(2) gives Io(Os { ... }) with its inner quotes left
    // untouched.
    out += kind_ == Kind::Generic ? quoted_form(cause_) : cause_;
    out += ')';
    return out;
}

}  // namespace velmarox
