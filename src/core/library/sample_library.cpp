#include "library/sample_library.hpp"

namespace velmarox {

// The held text keeps its own layout (CRLF, indented items); what reaches the disk is always
// the writer's form of it.
constexpr std::string_view held_sample =
    "title: サンプルライブラリ\r\n"
    "description:\r\n"
    "sentence_infos:\r\n"
    "  - id: s001\r\n"
    "    text: Thank you for downloading this app called VelmaRox.\r\n"
    "    translation: この VelmaRox というアプリをダウンロードしていただきありがとうございます。\r\n"
    "  - id: s002\r\n"
    "    text: You can download more sample libraries for free from our official website.\r\n"
    "    translation: 公式サイトから無料でサンプルライブラリをダウンロードすることができます。\r\n"
    "  - id: s003\r\n"
    "    text: You can also create your library for your own use.\r\n"
    "    translation: 自分で専用のライブラリを作成することもできます。\r\n"
    "  - id: s004\r\n"
    "    text: If you have any questions or suggestions, feel free to contact me.\r\n"
    "    translation: 何か質問や提案があれば、気軽に私に連絡してください。\r\n"
    "  - id: s005\r\n"
    "    text: I hope this application will help you improve your English skill.\r\n"
    "    translation: このアプリケーションがあなたの英語力向上に役立つことを願っています。";

std::string_view sample_library_text() { return held_sample; }

std::string sample_library_yaml() {
    // The held text is fixed and well formed, so neither step can fail.
    return *library_to_yaml(*parse_library(held_sample));
}

}  // namespace velmarox
