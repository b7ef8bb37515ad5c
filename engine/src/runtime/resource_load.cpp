#include "runtime/resource_load.h"

namespace ztr {

void ResourceLoad::begin() {
    count_ = 0;
    sprites_.clear();
    pictures_.clear();
    port_.resetLoading();
}

void ResourceLoad::sprite(const std::string& key, bool hasRecord) {
    if (!sprites_.insert(key).second) return;
    ++count_;
    // Counted even when missing: the total then stays out of reach and the game never starts.
    if (!hasRecord) port_.resourceFailed("no sprite record \"" + key + "\"");
    else port_.countResource(10, 20);
}

void ResourceLoad::background(int mode, const std::string& g) {
    ++count_;
    port_.loadBackground(mode, g);
}

void ResourceLoad::picture(const std::string& key) {
    if (!pictures_.insert(key).second) return;
    ++count_;
    port_.countResource(2, 10);
}

void ResourceLoad::music(const std::string& file, std::string_view dataUrl) {
    if (music_.count(file)) return;
    ++count_;
    // The address is known here already; the short delay keeps the bar moving like the others.
    music_[file] = std::string(dataUrl) + "music%5C" + file;
    port_.countResource(2, 10);
}

void ResourceLoad::sound(const std::string& id, const std::string* file) {
    if (!file || !sounds_.insert(id).second) return;
    ++count_;
    port_.loadSound(id, *file);
}

void ResourceLoad::font(int number) {
    if (number <= 0) return;
    ++count_;
    port_.loadFont(number);
}

int ResourceLoad::finish() {
    port_.setResourceTotal(count_);
    return count_;
}

const std::string* ResourceLoad::musicAddress(const std::string& file) const {
    auto it = music_.find(file);
    return it == music_.end() ? nullptr : &it->second;
}

void countGameResources(const data::PreparedGame& game, ResourceLoad& load, std::string_view dataUrl) {
    const data::GameDocument& doc = game.doc;
    for (const data::SpriteUse& use : game.sprites) load.sprite(use.key, doc.sprite(use.key) != nullptr);
    for (const data::RoomRecord& room : doc.R) {
        if (room.bg.m >= 3) load.background(room.bg.m, room.bg.g.value_or(""));
        if (room.bg.m >= 4 && room.dbg) load.picture(gradientKey(room.bg.m, room.bg.g.value_or("")));
    }
    for (const data::MusicRecord& track : doc._b) load.music(track.d, dataUrl);
    for (const char* id : kPlayerSounds) load.sound(id, doc.soundFile(id));
}

}  // namespace ztr
