/*
 * Both handlers obtain the managed settings guard first, then resolve config.json through
 * config_file_path, and finish with put_in_force, which swaps in a fresh copy of the settings
 * under the guard's mutex; load_config takes them from the file, save_config from the request
 * after writing them out.
 */
#include "commands/config_commands.hpp"

#include <array>

#include "text/utf8.hpp"
#include "error/quoted.hpp"
#include "platform/path_rules.hpp"

namespace velmarox {
namespace {

using SettingsInForce = Guarded<std::unique_ptr<Config>>;

void put_in_force(SettingsInForce& settings, const ConfigImpl& config) {
    std::lock_guard lock(settings.mutex);
    settings.value = std::make_unique<ConfigImpl>(config);
}

std::string save_failure(const std::string& path, const AppError& error) {
    // A path that is not valid UTF-8 is shown as the debug text of an absent value instead of as
    // raw bytes.
    const std::optional<std::string> path_text = is_valid_utf8(path) ? std::optional(path) : std::nullopt;
    return "failed to save settings into " + debug_optional(path_text) + ": " + error.debug();
}

}  // namespace

CommandResult<std::string> config_file_path(const App& app) {
    const auto folder = app.platform.app_config_dir();
    if (!folder) return std::unexpected(CommandError::shell(unknown_path_text));
    return native_path::join(*folder, "config.json");
}

ReadResult<SaveCondigRequest> read_save_condig_request(const nlohmann::json& value) {
    // The request record has the one field config, read by read_config_impl into the optional
    // below.
    static constexpr std::array<FieldSpec, 1> fields{{{"config"}}};
    std::optional<ConfigImpl> config;
    auto read = read_record(value, {"SaveCondigRequest", fields},
                            [&config](std::size_t, const nlohmann::json* member) -> ReadResult<void> {
                                return store_field(read_config_impl(*member), config);
                            });
    if (!read) return std::unexpected(read.error());
    return SaveCondigRequest{std::move(*config)};
}

Answer handle_load_config(CommandCall& call) {
    auto settings = call.shared(call.app().state.config.get(), "config");
    if (!settings) return rejection(settings.error());

    const auto path = config_file_path(call.app());
    if (!path) return reject(path.error());
    // A missing or broken file gives the default settings, which then are in force as well.
    const ConfigImpl loaded = load_config_or_default(*path);
    put_in_force(**settings, loaded);

    JsonWriter reply;
    // The reply is an object with the one key config, holding the settings inserted as already
    // compact JSON text.
    reply.begin_object().key("config").raw(config_compact_json(loaded)).end_object();
    return reply_json(std::move(reply).take());
}

Answer handle_save_config(CommandCall& call) {
    auto settings = call.shared(call.app().state.config.get(), "config");
    if (!settings) return rejection(settings.error());
    auto request = call.req(read_save_condig_request);
    if (!request) return rejection(request.error());

    const auto path = config_file_path(call.app());
    if (!path) return reject(path.error());
    // Written before put_in_force: when saving fails, the settings in force stay as they were and
    // the command is rejected.
    if (auto saved = request->config.save(*path); !saved)
        return reject(CommandError::generic(save_failure(*path, saved.error())));
    put_in_force(**settings, request->config);
    return reply_json("{}");
}

}  // namespace velmarox
