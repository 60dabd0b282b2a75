#include "devices/player.hpp"

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "devices/clip_decoder.hpp"

namespace velmarox {
namespace {

// A sound server that accepts a connection but never answers can hold SDL's start for half a
// minute; the player gives up well before that.
constexpr auto output_open_limit = std::chrono::seconds(5);
constexpr int output_rate = 44100;
constexpr int output_channels = 2;
constexpr Uint16 output_buffer_frames = 1024;
constexpr std::size_t decode_chunk_frames = 1024;
// The most channels SDL's conversion takes ("Invalid source channels" beyond); a clip with more
// is mixed down before it reaches the conversion.
constexpr int max_stream_channels = 8;

// One write for the whole line: the main thread writes its start-up lines meanwhile, and a line
// written in parts can be cut by one of them.
void diagnostic(const std::string& line) {
    std::cerr << ("player: " + line + "\n") << std::flush;
}

struct AudioStreamFree {
    void operator()(SDL_AudioStream* stream) const { SDL_FreeAudioStream(stream); }
};

// One clip in the queue: its decoder and the conversion to the output's format.
struct Sound {
    ClipDecoder decoder;
    std::unique_ptr<SDL_AudioStream, AudioStreamFree> stream;
    bool input_done = false;
};

// The playback queue. The output's thread reads it in `fill`; the player thread changes it only
// while holding the device lock.
struct PlaybackQueue {
    std::deque<std::unique_ptr<Sound>> sounds;
    std::vector<float> scratch;
};

void fill(void* user_data, Uint8* out, int length) {
    auto& queue = *static_cast<PlaybackQueue*>(user_data);
    int filled = 0;
    while (filled < length && !queue.sounds.empty()) {
        Sound& sound = *queue.sounds.front();
        const int got = SDL_AudioStreamGet(sound.stream.get(), out + filled, length - filled);
        if (got < 0) {
            queue.sounds.pop_front();
            continue;
        }
        filled += got;
        if (filled == length) break;
        // Flushed and drained: the sound has played to its end.
        if (sound.input_done) {
            if (got == 0) queue.sounds.pop_front();
            continue;
        }
        // Decode as the output asks for samples: a chunk at a time, never the whole clip.
        const std::size_t frames = sound.decoder.read(queue.scratch);
        if (frames == 0) {
            SDL_AudioStreamFlush(sound.stream.get());
            sound.input_done = true;
            continue;
        }
        const auto bytes = frames * static_cast<std::size_t>(sound.decoder.channels()) * sizeof(float);
        if (SDL_AudioStreamPut(sound.stream.get(), queue.scratch.data(), static_cast<int>(bytes)) != 0)
            queue.sounds.pop_front();
    }
    std::memset(out + filled, 0, static_cast<std::size_t>(length - filled));
}

// SDL keeps per-thread data (its error text) that only its own threads release on exit.
struct SdlThreadData {
    SdlThreadData() = default;
    SdlThreadData(const SdlThreadData&) = delete;
    SdlThreadData& operator=(const SdlThreadData&) = delete;
    ~SdlThreadData() { SDL_TLSCleanup(); }
};

// The open output device together with the SDL audio subsystem it needs.
class AudioOutput {
  public:
    explicit AudioOutput(SDL_AudioDeviceID device) : device_(device) {}
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;
    ~AudioOutput() {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SDL_AudioDeviceID id() const { return device_; }

  private:
    SDL_AudioDeviceID device_;
};

std::expected<SDL_AudioDeviceID, std::string> open_output(PlaybackQueue& queue) {
    // SDL would otherwise turn SIGINT and SIGTERM into quit events that nobody reads, and the
    // program could no longer be ended by a signal.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::unexpected(std::string(SDL_GetError()));
    SDL_AudioSpec wanted{};
    wanted.freq = output_rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = output_channels;
    wanted.samples = output_buffer_frames;
    wanted.callback = fill;
    wanted.userdata = &queue;
    // The default device first, then every other output device in turn.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    std::string error = device != 0 ? "" : SDL_GetError();
    for (int i = 0; device == 0 && i < SDL_GetNumAudioDevices(0); ++i) {
        if (const char* name = SDL_GetAudioDeviceName(i, 0))
            device = SDL_OpenAudioDevice(name, 0, &wanted, nullptr, 0);
    }
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::unexpected(error);
    }
    return device;
}

// Opening the output on a helper thread lets the player stop waiting after a bounded time. The
// queue lives here because the device's callback keeps pointing at it, even when an opening
// that was given up on succeeds late.
struct OutputOpening {
    PlaybackQueue queue;
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<std::expected<SDL_AudioDeviceID, std::string>> result;
    bool given_up = false;
};

std::expected<std::unique_ptr<AudioOutput>, std::string> open_output_bounded(
    const std::shared_ptr<OutputOpening>& opening) {
    std::thread([opening] {
        const SdlThreadData thread_data;
        auto result = open_output(opening->queue);
        std::lock_guard lock(opening->mutex);
        if (opening->given_up) {
            if (result) AudioOutput late(*result);
            return;
        }
        opening->result = std::move(result);
        opening->finished.notify_one();
    }).detach();

    std::unique_lock lock(opening->mutex);
    if (!opening->finished.wait_for(lock, output_open_limit, [&] { return opening->result.has_value(); })) {
        opening->given_up = true;
        return std::unexpected("no answer from the audio output within 5 seconds");
    }
    if (!*opening->result) return std::unexpected(opening->result->error());
    return std::make_unique<AudioOutput>(**opening->result);
}

std::expected<std::unique_ptr<Sound>, std::string> prepare(std::vector<std::uint8_t> clip) {
    auto decoder = ClipDecoder::open(std::move(clip), max_stream_channels);
    if (!decoder) return std::unexpected(decoder.error());
    std::unique_ptr<SDL_AudioStream, AudioStreamFree> stream(
        SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(decoder->channels()), decoder->sample_rate(),
                           AUDIO_F32SYS, output_channels, output_rate));
    if (!stream) return std::unexpected(std::string(SDL_GetError()));
    return std::make_unique<Sound>(Sound{std::move(*decoder), std::move(stream)});
}

class Player {
  public:
    Player(AudioOutput& output, PlaybackQueue& queue) : output_(output), queue_(queue) {}

    void set_playing(bool playing) { SDL_PauseAudioDevice(output_.id(), playing ? 0 : 1); }

    void append(std::unique_ptr<Sound> sound) {
        SDL_LockAudioDevice(output_.id());
        queue_.sounds.push_back(std::move(sound));
        SDL_UnlockAudioDevice(output_.id());
    }

    // Once the lock is held the output's thread is outside `fill`, so the removed sounds are
    // released here and a sound appended afterwards cannot go with them.
    void clear() {
        std::deque<std::unique_ptr<Sound>> removed;
        SDL_LockAudioDevice(output_.id());
        removed.swap(queue_.sounds);
        SDL_UnlockAudioDevice(output_.id());
    }

  private:
    AudioOutput& output_;
    PlaybackQueue& queue_;
};

}  // namespace

std::expected<PlayerSender, std::string> spawn_player() {
    auto [sender, receiver] = make_player_channel();
    try {
        std::thread(run_player, std::move(receiver)).detach();
    } catch (const std::system_error& error) {
        return std::unexpected(std::string(error.what()));
    }
    return std::move(sender);
}

void run_player(PlayerReceiver receiver) {
    const SdlThreadData thread_data;
    auto opening = std::make_shared<OutputOpening>();
    opening->queue.scratch.resize(decode_chunk_frames * max_stream_channels);
    auto output = open_output_bounded(opening);
    if (!output) {
        diagnostic("no audio output: " + output.error());
        return;
    }
    Player player(**output, opening->queue);
    player.set_playing(true);

    while (auto message = receiver.receive()) {
        if (auto* play = std::get_if<player_message::Play>(&*message)) {
            // A clip that cannot be played is dropped; the clips after it play as usual.
            auto sound = prepare(std::move(play->clip));
            if (!sound) {
                diagnostic("cannot play the clip: " + sound.error());
                continue;
            }
            player.append(std::move(*sound));
            player.set_playing(true);
        } else if (std::holds_alternative<player_message::Pause>(*message)) {
            player.set_playing(false);
        } else if (std::holds_alternative<player_message::Resume>(*message)) {
            player.set_playing(true);
        } else if (std::holds_alternative<player_message::Clear>(*message)) {
            player.clear();
            player.set_playing(false);
        } else {
            return;
        }
    }
}

}  // namespace velmarox
