/*
 * Drives the player thread through SDL's disk audio driver and compares the samples written to a
 * file with what libsndfile decodes from the same clips. DiskPlayer sets the driver environment
 * and starts run_player on its own thread with the receiving end of a player channel. Messages go
 * through the sender, and the destructor drops the sender before waiting for the thread. Tests
 * cover each format, replacing and queueing clips, pause and resume, undecodable clips, a leading
 * tag, channel mixdown, and a player that ends because no output opens or on Stop, after which
 * sends fail.
 */
#include "devices/player.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <thread>

#include "support/temp_dir.hpp"

namespace velmarox {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::TempDir;

// Returns the fixture's raw bytes, the form a Play message carries.
std::vector<std::uint8_t> clip_bytes(const std::string& name) {
    const std::string text = testing::read_file(std::string(VELMAROX_FIXTURES_DIR) + "/audio/" + name);
    return {text.begin(), text.end()};
}

// The samples of a mono fixture as libsndfile decodes it.
std::vector<float> decoded(const std::string& name) {
    SF_INFO info{};
    const std::string path = std::string(VELMAROX_FIXTURES_DIR) + "/audio/" + name;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    // sf_open has filled info.frames, which sizes the buffer; the resize keeps only the frames
    // actually read.
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    samples.resize(static_cast<std::size_t>(sf_readf_float(file, samples.data(), info.frames)));
    sf_close(file);
    return samples;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// `samples` (interleaved, `channels` to a frame, 44.1 kHz) encoded as libsndfile writes `format`.
std::vector<std::uint8_t> encoded(int format, int channels, const std::vector<short>& samples) {
    // libsndfile writes to a path, so the clip goes through a temporary file, and its bytes are
    // read back before the directory is removed on return.
    TempDir dir;
    const std::string path = (dir / "clip").string();
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    // sf_write_short counts samples, not frames, so the whole interleaved vector is written
    // whatever the channel count.
    sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return bytes_of(testing::read_file(path));
}

// A player thread writing what it plays to a file through SDL's disk driver, faster than real
// time; the output is 44.1 kHz stereo float, so a mono clip appears as equal pairs.
class DiskPlayer {
  public:
    // `delay_ms` per 1024-frame buffer (23 ms of sound).
    explicit DiskPlayer(const char* driver = "disk", const char* delay_ms = "5") {
        ::setenv("SDL_AUDIODRIVER", driver, 1);
        ::setenv("SDL_DISKAUDIOFILE", output_path().c_str(), 1);
        ::setenv("SDL_DISKAUDIODELAY", delay_ms, 1);
        // The environment is set before run_player starts, so the audio output it opens uses these
        // values.
        auto [sender, receiver] = make_player_channel();
        // sender_ is optional so the destructor can drop it before waiting on the thread.
        sender_.emplace(std::move(sender));
        thread_ = std::async(std::launch::async, run_player, std::move(receiver));
    }
    ~DiskPlayer() {
        sender_.reset();
        // Waiting here, before members are destroyed, keeps the player thread from outliving dir_
        // and its output file.
        thread_.wait();
    }

    // Reports whether the channel took the message; once the player thread has ended, sends fail.
    bool send(PlayerCommand message) { return sender_->send(std::move(message)).has_value(); }
    void replace_with(const std::string& clip) { replace_with_bytes(clip_bytes(clip)); }
    void replace_with_bytes(std::vector<std::uint8_t> clip) {
        // Pause and Clear empty the queue first, so the new clip starts at once instead of playing
        // after whatever was queued.
        send(player_message::Pause{});
        send(player_message::Clear{});
        send(player_message::Play{std::move(clip)});
    }
    bool ended_within(std::chrono::milliseconds limit) {
        // Ready means run_player has returned.
        return thread_.wait_for(limit) == std::future_status::ready;
    }

    // The left channel of everything written so far; checks each frame is an equal pair.
    std::vector<float> output() const {
        const std::string bytes = testing::read_file(output_path());
        // A stereo float frame is 8 bytes; the integer division drops a last frame that is only
        // partly written.
        std::vector<float> frames(bytes.size() / (2 * sizeof(float)));
        for (std::size_t i = 0; i < frames.size(); ++i) {
            float pair[2];
            std::memcpy(pair, bytes.data() + i * sizeof pair, sizeof pair);
            EXPECT_EQ(pair[0], pair[1]);
            frames[i] = pair[0];
        }
        return frames;
    }

    // Waits until the output holds `expected` whole, or a few seconds have passed.
    bool heard_whole(const std::vector<float>& expected) const {
        // Polls up to 500 times at 10 ms, about five seconds, reading the whole file again each
        // time.
        for (int i = 0; i < 500; ++i) {
            if (contains(output(), expected)) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    static bool contains(const std::vector<float>& haystack, const std::vector<float>& needle) {
        // The needle must appear as one contiguous run of equal samples.
        return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
    }

  private:
    std::string output_path() const { return (dir_ / "out.raw").string(); }
    TempDir dir_;
    std::optional<PlayerSender> sender_;
    std::future<void> thread_;
};

TEST(Player, EachFormatComesOutSampleExact) {
    for (const char* clip : {"tone440.wav", "tone660.flac", "tone880.ogg", "tone550.mp3"}) {
        SCOPED_TRACE(clip);
        DiskPlayer player;
        const auto expected = decoded(clip);
        // Over 10000 samples are required, so a decode of almost nothing cannot match trivially.
        ASSERT_GT(expected.size(), 10000u);
        player.replace_with(clip);
        EXPECT_TRUE(player.heard_whole(expected));
    }
}

TEST(Player, OnlyTheLatestOfTwoPlaysIsHeardToItsEnd) {
    DiskPlayer player;
    player.replace_with("tone440.wav");
    player.replace_with("tone660.flac");
    EXPECT_TRUE(player.heard_whole(decoded("tone660.flac")));
    // The first clip is cut off by the second replace, so it must never appear whole in the
    // output.
    EXPECT_FALSE(DiskPlayer::contains(player.output(), decoded("tone440.wav")));
}

TEST(Player, PlayWithoutClearQueuesBehindTheSoundsAlreadyThere) {
    DiskPlayer player;
    ASSERT_TRUE(player.send(player_message::Play{clip_bytes("tone440.wav")}));
    ASSERT_TRUE(player.send(player_message::Play{clip_bytes("tone660.flac")}));
    auto both = decoded("tone440.wav");
    const auto second = decoded("tone660.flac");
    // Two Plays without Clear play back to back: the expected output is the first clip's samples
    // directly followed by the second's.
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_TRUE(player.heard_whole(both));
}

TEST(Player, PauseHoldsTheSoundAndResumeGoesOnWhereItStopped) {
    // Slower, so the pause surely comes while the clip plays.
    DiskPlayer player("disk", "16");
    const auto expected = decoded("long330.wav");
    player.replace_with("long330.wav");
    // Waits up to about five seconds for the first nonzero sample, so the Pause arrives after
    // playback has begun.
    for (int i = 0; i < 5000 && std::ranges::count_if(player.output(), [](float s) { return s != 0; }) == 0;
         ++i)
        std::this_thread::sleep_for(1ms);
    player.send(player_message::Pause{});
    std::this_thread::sleep_for(100ms);
    player.send(player_message::Resume{});
    // Hearing the clip's last 100 samples means playback finished after the resume.
    ASSERT_TRUE(player.heard_whole({expected.end() - 100, expected.end()}));

    const auto output = player.output();
    const auto first = std::ranges::find_if(output, [](float s) { return s != 0; });
    const auto last =
        std::ranges::find_if(output.rbegin(), output.rend(), [](float s) { return s != 0; }).base();
    const std::vector<float> sound(first, last);
    std::vector<float> without_silence;
    std::ranges::copy_if(sound, std::back_inserter(without_silence), [](float s) { return s != 0; });
    // Trimming outer silence and then dropping every zero removes the pause; this equals expected
    // only if the clip has no zero samples of its own.
    EXPECT_EQ(without_silence, expected);
    // The pause shows as a stretch of silence inside the clip.
    EXPECT_GT(sound.size(), expected.size() + 2048);
}

TEST(Player, ClearOnAnEmptyQueueThenPlayPlaysTheClip) {
    DiskPlayer player;
    // Clear on an empty queue must leave the player able to take the next Play.
    ASSERT_TRUE(player.send(player_message::Clear{}));
    ASSERT_TRUE(player.send(player_message::Play{clip_bytes("tone440.wav")}));
    EXPECT_TRUE(player.heard_whole(decoded("tone440.wav")));
}

TEST(Player, ClipNoDecoderTakesIsDroppedAndTheNextClipPlays) {
    const auto ogg = clip_bytes("tone880.ogg");
    // Each clip that no decoder takes, from empty bytes to an AIFF file, is sent first; the WAV
    // sent after it must still play whole.
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases{
        {"empty", {}},
        {"text", bytes_of("these bytes are no sound file")},
        {"WAV header cut short", bytes_of("RIFF\x10\0\0\0WAVEtruncated"s)},
        {"Ogg cut short", {ogg.begin(), ogg.begin() + 100}},
        {"another format", encoded(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, {1000, 2000, 3000})},
    };
    for (const auto& [name, clip] : cases) {
        SCOPED_TRACE(name);
        DiskPlayer player;
        player.replace_with_bytes(clip);
        player.replace_with("tone440.wav");
        EXPECT_TRUE(player.heard_whole(decoded("tone440.wav")));
        // The send still succeeds, so the dropped clip did not end the player thread.
        EXPECT_TRUE(player.send(player_message::Pause{}));
    }
}

TEST(Player, FlacWithATagInFrontPlays) {
    // Taggers put an ID3v2 tag in front of any file: a tag of ten header bytes and one title frame.
    const std::string frame = "TIT2\0\0\0\x06\0\0\0Title"s;
    // The last of the ten header bytes holds the frame's length, 16, which fits in a single char.
    std::string tag = "ID3\x03\0\0\0\0\0"s + static_cast<char>(frame.size()) + frame;
    std::vector<std::uint8_t> clip(tag.begin(), tag.end());
    const auto flac = clip_bytes("tone660.flac");
    clip.insert(clip.end(), flac.begin(), flac.end());
    DiskPlayer player;
    player.replace_with_bytes(clip);
    EXPECT_TRUE(player.heard_whole(decoded("tone660.flac")));
}

TEST(Player, ClipWithMoreChannelsThanTheOutputConvertsIsMixedDown) {
    // Sixteen channels, each the same tone shifted; every sample and every sum stays exact in
    // floating point, so the mix's samples can be compared exactly.
    constexpr int channels = 16;
    std::vector<short> samples;
    std::vector<float> mixed;
    for (int frame = 0; frame < 11025; ++frame) {
        // The tone stays between 4000 and 12000. With 100 added per channel every sample is a
        // small integer, so the sum over 16 channels is exact in float. Dividing by 32768 and by
        // 16, both powers of two, keeps the expected mix exact.
        const int tone = static_cast<int>(8000 + 4000 * std::sin(frame * 2 * M_PI * 440 / 44100));
        int sum = 0;
        for (int channel = 0; channel < channels; ++channel) {
            samples.push_back(static_cast<short>(tone + 100 * channel));
            sum += tone + 100 * channel;
        }
        mixed.push_back(static_cast<float>(sum) / 32768 / channels);
    }
    DiskPlayer player;
    player.replace_with_bytes(encoded(SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, samples));
    EXPECT_TRUE(player.heard_whole(mixed));
}

TEST(Player, NoAudioOutputEndsThePlayerAndSendsFail) {
    // With an unknown driver name no output opens, so the player must end by itself and then
    // refuse messages.
    DiskPlayer player("no-such-driver");
    ASSERT_TRUE(player.ended_within(5s));
    EXPECT_FALSE(player.send(player_message::Pause{}));
}

// A sound server that takes connections and never says a word.
class SilentSoundServer {
  public:
    SilentSoundServer() : listener_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The zero-initialized address keeps the last byte of sun_path zero, so a path that is too
        // long is cut off rather than left unterminated.
        std::strncpy(address.sun_path, path().c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 8), 0);
        acceptor_ = std::thread([this] {
            // Collects connections until accept fails, which happens once the destructor shuts the
            // listener down.
            for (int client; (client = ::accept(listener_, nullptr, nullptr)) >= 0;)
                clients_.push_back(client);
        });
    }
    // Closing lets a client still waiting for an answer give up.
    ~SilentSoundServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        // Joining before closing the clients means the acceptor no longer touches clients_ while
        // they are closed.
        acceptor_.join();
        for (int client : clients_) ::close(client);
    }
    std::string path() const { return (dir_ / "native").string(); }

  private:
    TempDir dir_;
    int listener_;
    std::vector<int> clients_;
    std::thread acceptor_;
};

TEST(Player, SoundServerThatNeverAnswersIsGivenUpOn) {
    SilentSoundServer server;
    ::setenv("PULSE_SERVER", ("unix:" + server.path()).c_str(), 1);
    // The pulseaudio driver connects to the silent server named in PULSE_SERVER, and the player
    // must give up within ten seconds.
    DiskPlayer player("pulseaudio");
    ASSERT_TRUE(player.ended_within(10s));
    EXPECT_FALSE(player.send(player_message::Pause{}));
    ::unsetenv("PULSE_SERVER");
}

TEST(Player, StopEndsThePlayer) {
    DiskPlayer player;
    // After Stop the player thread ends on its own, and later sends fail.
    ASSERT_TRUE(player.send(player_message::Stop{}));
    ASSERT_TRUE(player.ended_within(5s));
    EXPECT_FALSE(player.send(player_message::Resume{}));
}

}  // namespace
}  // namespace velmarox
