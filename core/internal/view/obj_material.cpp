// OBJ materials: the .mtl files beside the OBJ, their "newmtl" blocks and "map_Kd" pictures.
#include "core/internal/view/obj_material.h"

#include "core/internal/view/picture_beside.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace core {

namespace {

// A material library larger than this is no material library.
constexpr std::uintmax_t kMaxLibrary = std::uintmax_t{1} << 24;

// The carriage return counts as blank because getline leaves it at the end of lines that close
// with CR LF.
std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    // Text of blanks alone ends here, since substr would throw for a start of npos.
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

bool isNumberOrSwitch(const std::string& word) {
    if (word == "on" || word == "off") {
        return true;
    }
    char* end = nullptr;
    std::strtod(word.c_str(), &end);
    // The number must fill the whole word, so "1.5" passes while "2k.png" stops at the "k" and is
    // left as a file name. An empty word also ends where it starts, hence the separate test.
    return !word.empty() && end == word.c_str() + word.size();
}

// (material name, picture file) of each material with a map_Kd in the library at path.
std::vector<std::pair<std::string, std::string>> libraryPictures(const std::filesystem::path& path) {
    std::vector<std::pair<std::string, std::string>> pictures;
    std::error_code error;
    // A failed file_size returns the largest uintmax_t, so a file whose size cannot be read is
    // turned away by the same comparison.
    if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) > kMaxLibrary) {
        return pictures;
    }
    std::ifstream in(path, std::ios::binary);
    std::string material;
    for (std::string line; std::getline(in, line);) {
        const std::string text = trimmed(line);
        // The text is already trimmed, so more than six characters with a blank at index 6 means a
        // name follows. A bare "newmtl" leaves the previous material current.
        if (text.rfind("newmtl", 0) == 0 && text.size() > 6 && (text[6] == ' ' || text[6] == '\t')) {
            material = trimmed(std::string_view(text).substr(7));
        } else if (text.rfind("map_Kd", 0) == 0 && text.size() > 6 && (text[6] == ' ' || text[6] == '\t')) {
            // A material with several map_Kd lines gets an entry for each, in file order.
            pictures.emplace_back(material, mapFileName(std::string_view(text).substr(7)));
        }
    }
    return pictures;
}

} // namespace

std::string mapFileName(std::string_view rest) {
    std::string text = trimmed(rest);
    // Options come first: "-name" and the numbers or switches after it.
    while (!text.empty() && text[0] == '-') {
        std::istringstream words(text);
        std::string option;
        words >> option;
        std::string word;
        std::streampos after = words.tellg();
        while (words >> word && isNumberOrSwitch(word)) {
            after = words.tellg();
        }
        // tellg gives -1 once a word has run to the end of the text: nothing follows the options,
        // so no file name is left.
        text = after == std::streampos(-1) ? std::string()
                                           : trimmed(std::string_view(text).substr(static_cast<std::size_t>(after)));
    }
    return text;
}

TexturePicture objTexture(const std::string& objPath, std::string_view libraries,
                          const std::vector<std::string>& used) {
    const std::filesystem::path folder = std::filesystem::path(objPath).parent_path();
    // The whole rest of the line names one file, or its words name several.
    std::vector<std::string> names{trimmed(libraries)};
    std::error_code error;
    if (!std::filesystem::is_regular_file(folder / names[0], error)) {
        names.clear();
        std::istringstream words{std::string(libraries)};
        for (std::string word; words >> word;) {
            names.push_back(word);
        }
    }
    std::vector<std::pair<std::string, std::string>> pictures;
    for (const std::string& name : names) {
        if (!name.empty()) {
            for (auto& picture : libraryPictures(folder / name)) {
                pictures.push_back(std::move(picture));
            }
        }
    }
    for (const std::string& material : used) {
        // Entries are in library order, so the first one for a material wins, and its picture is
        // returned even if it turns out empty.
        for (const auto& [name, file] : pictures) {
            if (name == material) {
                return pictureBeside(objPath, file);
            }
        }
    }
    return pictures.empty() ? TexturePicture{} : pictureBeside(objPath, pictures.front().second);
}

} // namespace core
