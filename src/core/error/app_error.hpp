#pragma once
// AppError: the core's internal error. It carries the cause of a failure as it travels inside
// the core and is only ever shown through its debug form, Variant(cause).

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace velmarox {

class AppError {
public:
    enum class Kind { Io, Yaml, Json, Zip, Database, Migration, Generic };

    // `cause` is the debug text of the wrapped error; for Generic it is the message itself.
    AppError(Kind kind, std::string cause) : kind_(kind), cause_(std::move(cause)) {}

    static AppError io(int errno_value);
    static AppError io(const std::error_code& code);
    // An I/O failure that has no operating-system error number (short read, bad data, ...).
    static AppError io_custom(std::string_view kind, std::string_view message);
    static AppError yaml(std::string cause) { return {Kind::Yaml, std::move(cause)}; }
    static AppError json(std::string cause) { return {Kind::Json, std::move(cause)}; }
    static AppError zip(std::string cause) { return {Kind::Zip, std::move(cause)}; }
    static AppError database(std::string cause) { return {Kind::Database, std::move(cause)}; }
    static AppError migration(std::string cause) { return {Kind::Migration, std::move(cause)}; }
    static AppError generic(std::string message) { return {Kind::Generic, std::move(message)}; }

    Kind kind() const { return kind_; }
    const std::string& cause() const { return cause_; }
    std::string debug() const;

    friend bool operator==(const AppError&, const AppError&) = default;

private:
    Kind kind_;
    std::string cause_;
};

std::string_view kind_name(AppError::Kind kind);

// The debug text of an operating-system error, e.g.
// Os { code: 2, kind: NotFound, message: "No such file or directory" }.
std::string os_error_debug(int errno_value);

template <class T>
using AppResult = std::expected<T, AppError>;

}  // namespace velmarox
