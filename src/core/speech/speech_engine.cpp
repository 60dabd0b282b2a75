/*
 * Gives SpeechError its debug text, and writes SpeechFeatures through JsonWriter as one JSON
 * object of booleans in a fixed key order.
 */
#include "speech/speech_engine.hpp"

#include "error/quoted.hpp"
#include "json/json_writer.hpp"

namespace velmarox {

std::string SpeechError::debug() const {
    // An unsupported feature shows no message.
    if (unsupported_) return "UnsupportedFeature";
    return "Service(" + quoted_form(message_) + ")";
}

std::string features_json(const SpeechFeatures& features) {
    JsonWriter out;
    out.begin_object()
        .key("is_speaking").boolean(features.is_speaking)
        .key("pitch").boolean(features.pitch)
        .key("rate").boolean(features.rate)
        .key("stop").boolean(features.stop)
        .key("utterance_callbacks").boolean(features.utterance_callbacks)
        .key("voice").boolean(features.voice)
        .key("get_voice").boolean(features.get_voice)
        .key("volume").boolean(features.volume)
        .end_object();
    return std::move(out).take();
}

}  // namespace velmarox
