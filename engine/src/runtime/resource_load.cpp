#include "runtime/resource_load.h"

#include <cmath>

namespace ztr {

void ResourceLoad::begin() {
    count_ = 0;
    sprites_.clear();
    fonts_.clear();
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
    if (number <= 0 || !fonts_.insert(number).second) return;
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

namespace {

// Adds the font numbers of the font entries (code 6.09: font, size, style) of a record's
// StyleList `css`. Numbers that are not whole are no font slot.
void countStyleFonts(const data::PropertyValue* css, ResourceLoad& load) {
    if (!css || !css->isList()) return;
    for (const data::PropertyValue& e : css->list()) {
        if (!e.isList() || e.list().size() < 2) continue;
        const data::PropertyValue& code = e.list()[0];
        const data::PropertyValue& font = e.list()[1];
        if (!code.isNumber() || !font.isNumber()) continue;
        // Member numbers are the nearest whole hundredths of the fraction: 6.09 is family 6, member 9.
        const double c = code.number();
        if (std::floor(c) != 6 || std::lround((c - 6) * 100) != 9) continue;
        const double n = font.number();
        if (n == std::floor(n) && n >= 1 && n <= 1e6) load.font(int(n));
    }
}

}  // namespace

void countGameResources(const data::PreparedGame& game, ResourceLoad& load, std::string_view dataUrl) {
    const data::GameDocument& doc = game.doc;
    for (const data::SpriteUse& use : game.sprites) load.sprite(use.key, doc.sprite(use.key) != nullptr);
    for (const data::RoomRecord& room : doc.R) {
        if (room.bg.m >= 3) load.background(room.bg.m, room.bg.g.value_or(""));
        if (room.bg.m >= 4 && room.dbg) load.picture(gradientKey(room.bg.m, room.bg.g.value_or("")));
    }
    for (const data::MusicRecord& track : doc._b) load.music(track.d, dataUrl);
    for (const char* id : kPlayerSounds) load.sound(id, doc.soundFile(id));
    // Fonts of the style lists, in preparation order: the library, then each room's instances and
    // (game rooms) its built-in settings. The built-in defaults name no font.
    for (const data::ObjectRecord& o : doc._o) countStyleFonts(o.add.find("css"), load);
    for (size_t r = 0; r < doc.R.size(); ++r) {
        if (r < game.rooms.size())
            for (const data::RoomInstance& inst : game.rooms[r])
                if (inst.known()) countStyleFonts(inst.add.find("css"), load);
        if (doc.R[r].type == 0) continue;
        for (const auto& [kind, rec] : doc.R[r].bobj) countStyleFonts(rec.find("css"), load);
    }
}

}  // namespace ztr
