/*
 * Builds the zip reader's AppErrors, wrapping each reason through quoted_form inside the cause
 * text; the not-found error carries no reason.
 */
#include "zip/zip_errors.hpp"

#include <string>

#include "error/quoted.hpp"

namespace velmarox {

AppError zip_invalid(std::string_view reason) {
    return AppError::zip("InvalidArchive(" + quoted_form(reason) + ")");
}

AppError zip_unsupported(std::string_view reason) {
    return AppError::zip("UnsupportedArchive(" + quoted_form(reason) + ")");
}

AppError zip_file_not_found() {
    return AppError::zip("FileNotFound");
}

}  // namespace velmarox
