// Sound and speech latency. play: from the request to the first sample of the clip leaving the
// output (SDL's disk driver, 5 ms per 1024-frame buffer), beside decoding the whole clip; goal:
// within one output buffer. speak, list_voices and diagnose once the voices are cached, beside
// greet (the dispatcher alone), against a private speech service; goal: under 5 ms each. speak
// cancels the utterance in progress and the service answers the cancel only once its output
// module has stopped, so its time is mostly the module's (the test module stops slowly).

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "commands/play_command.hpp"
#include "devices/clip_decoder.hpp"
#include "devices/player.hpp"
#include "devices/speechd_engine.hpp"
#include "dispatch/invoke_handler.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace velmarox;
using Clock = std::chrono::steady_clock;

constexpr double output_buffer_ms = 5.0;

std::vector<std::uint8_t> fixture(const std::string& name) {
    std::ifstream in(fs::path(VELMAROX_FIXTURES_DIR) / "audio" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path scratch_dir() {
    std::string pattern = (fs::temp_directory_path() / "velmarox-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// True once a non-silent sample appears in the output after `offset` bytes.
bool sound_after(const fs::path& output, std::size_t offset) {
    std::ifstream in(output, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    float sample = 0;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof sample))
        if (sample != 0) return true;
    return false;
}

void play_to_first_sample(benchmark::State& state) {
    const fs::path dir = scratch_dir();
    const fs::path output = dir / "out.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "5", 1);
    auto channel = make_player_channel();
    PlayerSender sender = std::move(channel.first);
    std::thread player(run_player, std::move(channel.second));
    const auto clip = fixture("tone440.wav");
    for (auto _ : state) {
        sender.send(player_message::Pause{});
        sender.send(player_message::Clear{});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::size_t offset = fs::exists(output) ? fs::file_size(output) : 0;
        const auto start = Clock::now();
        if (!replace_playing_clip(sender, clip)) throw std::runtime_error("the player has ended");
        while (!sound_after(output, offset)) std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    { PlayerSender gone = std::move(sender); }
    player.join();
    fs::remove_all(dir);
}

void decode_whole_clip(benchmark::State& state) {
    const auto clip = fixture("tone440.wav");
    std::vector<float> samples(4096);
    for (auto _ : state) {
        auto decoder = ClipDecoder::open(clip, 8);
        while (decoder->read(samples) > 0) benchmark::DoNotOptimize(samples.data());
    }
}

// A private speech service and an application with the engine and the settings registered.
class SpeechFixture {
  public:
    SpeechFixture() : dir_(scratch_dir()), platform_(make_platform()), app_(*platform_, runtime_) {
        std::string script = VELMAROX_SOURCE_DIR "/tests/support/private_speechd.sh";
        std::string dir = dir_.string();
        char* argv[] = {script.data(), dir.data(), nullptr};
        if (posix_spawn(&pid_, script.c_str(), nullptr, nullptr, argv, environ) != 0)
            throw std::runtime_error("cannot start speech-dispatcher");
        for (int i = 0; i < 500 && !fs::exists(dir_ / "speechd.sock"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + (dir_ / "speechd.sock").string()).c_str(), 1);
        auto engine = create_speechd_engine(SpeechPath::Synthesizer);
        if (!engine) throw std::runtime_error(engine.error().debug());
        (*engine)->voices();  // waits for the background listing: the cache is what is measured
        app_.state.tts = std::make_unique<Guarded<std::unique_ptr<SpeechEngine>>>(std::move(*engine));
        app_.state.config = std::make_unique<Guarded<std::unique_ptr<Config>>>(
            std::make_unique<ConfigImpl>("/library", "test-en-male"));
    }
    ~SpeechFixture() {
        app_.state.tts.reset();
        // SIGKILL: the service can hang in its shutdown waiting for an output module.
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        fs::remove_all(dir_);
    }

    bool call(const std::string& name, const nlohmann::json& args) {
        bool ok = false;
        Invocation invocation{name, args, nullptr, [&](Answer answer) { ok = answer.ok; }};
        invoke_handler(app_, invocation);
        return ok;
    }

  private:
    fs::path dir_;
    pid_t pid_ = -1;
    std::unique_ptr<Platform> platform_;
    AsyncRuntime runtime_{1};
    App app_;
};

void command(benchmark::State& state, const std::string& name, const nlohmann::json& args) {
    SpeechFixture fixture;
    for (auto _ : state)
        if (!fixture.call(name, args)) state.SkipWithError(("rejected: " + name).c_str());
}

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("play/request_to_first_sample", play_to_first_sample)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(30);
    benchmark::RegisterBenchmark("play/decode_whole_clip", decode_whole_clip)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("command/greet", command, "greet", nlohmann::json{{"name", "x"}})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("command/speak", command, "speak", nlohmann::json{{"req", {{"text", "a"}}}})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("command/list_voices", command, "list_voices", nlohmann::json::object())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("command/diagnose", command, "diagnose",
                                 nlohmann::json{{"req", nlohmann::json::object()}})
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto& t = reporter.times;
    if (t.contains("play/request_to_first_sample") && t.contains("play/decode_whole_clip"))
        std::printf(
            "\nplay, request to first sample: %.2f output buffers (goal: at most 1); %.2fx decoding the "
            "whole clip\n",
            t["play/request_to_first_sample"] / output_buffer_ms,
            t["play/request_to_first_sample"] / t["play/decode_whole_clip"]);
    for (const char* name : {"command/speak", "command/list_voices", "command/diagnose"})
        if (t.contains(name) && t.contains("command/greet"))
            std::printf("%s: %.3f ms, %.1fx greet (goal: under 5 ms)\n", name, t[name],
                        t[name] / t["command/greet"]);
    benchmark::Shutdown();
    return 0;
}
