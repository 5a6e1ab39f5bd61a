#include "core/io/run_inputs.h"

#include <algorithm>
#include <tuple>

namespace ostrivan::core {

RunInputs::RunInputs(const FileList& files) : files_(files) {
    identities_.reserve(files.size());
    places_.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FoundFile& file = files[i];
        if (file.identified) identities_.emplace_back(file.dev, file.ino);
        const ListedFolder& folder = files.folder(file.folder);
        if (folder.identified) {
            places_.push_back({folder.dev, folder.ino, static_cast<std::uint32_t>(i)});
        }
    }
    std::sort(identities_.begin(), identities_.end());
    std::sort(places_.begin(), places_.end(), [this](const Place& a, const Place& b) {
        return std::tie(a.dev, a.ino, files_[a.file].name) <
               std::tie(b.dev, b.ino, files_[b.file].name);
    });
}

bool RunInputs::listed_at(const struct stat& folder, const std::string& name) const {
    const auto key = std::tie(folder.st_dev, folder.st_ino, name);
    const auto it = std::lower_bound(
        places_.begin(), places_.end(), key, [this](const Place& place, const auto& wanted) {
            return std::tie(place.dev, place.ino, files_[place.file].name) < wanted;
        });
    return it != places_.end() && std::tie(it->dev, it->ino, files_[it->file].name) == key;
}

bool RunInputs::is_input(const struct stat& file) const {
    return std::binary_search(identities_.begin(), identities_.end(),
                              std::make_pair(file.st_dev, file.st_ino));
}

}  // namespace ostrivan::core
