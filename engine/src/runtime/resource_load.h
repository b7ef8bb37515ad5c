// The engine's share of the loading count. Every resource the game's preparation starts (a
// sprite, a colour or gradient background, a pre-rendered text, a music address, a sound, a
// font) adds one to the total and is counted once on the page's loading bar when it is in, so
// the page and the engine fill one bar with one number. The Runner owns one of these for the
// page's life: music addresses and loaded sounds are kept across preparations, sprites are not.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "data/game.h"
#include "port/page_port.h"

namespace ztr {

class ResourceLoad {
public:
    explicit ResourceLoad(PagePort& port) : port_(port) {}

    // A new preparation: count 0, the page's bar reset and shown.
    void begin();

    // A sprite of the pool under `key`; the first request of a key counts it after 10 to 20 ms.
    // Without its record the resource fails (and loading never completes).
    void sprite(const std::string& key, bool hasRecord);
    // A colour (mode 3) or gradient (4 and above) background: the page makes and counts it.
    void background(int mode, const std::string& g);
    // A gradient picture (modes 4 and 5 drawn in a layer), rendered by the engine: counted
    // once per key (gradientKey) after 2 to 10 ms.
    void picture(const std::string& key);
    // Music file `file`, addressed below `dataUrl` (the page's data folder + "%5C"); counted once
    // per page after 2 to 10 ms.
    void music(const std::string& file, std::string_view dataUrl);
    // Sound `id` (`file`: its file, null when the game names none). Counted and loaded once per
    // page; an id without a file is not a resource.
    void sound(const std::string& id, const std::string* file);
    // Font number `number` of a text style, counted and loaded once per preparation (0, the
    // default font, is not a resource).
    void font(int number);

    // Tells the page this preparation's total and returns it.
    int finish();

    int count() const { return count_; }
    // The playable address of a music file; "0" while not known, null when never requested.
    const std::string* musicAddress(const std::string& file) const;

private:
    PagePort& port_;
    int count_ = 0;
    std::set<std::string> sprites_;
    std::set<std::string> pictures_;
    std::map<std::string, std::string> music_;  // `Sm`
    std::set<std::string> sounds_;
    std::set<int> fonts_;
};

// Sound ids every game loads (jump, shot, death, wall jump), before those its scripts name.
inline constexpr const char* kPlayerSounds[] = {"jp", "st", "dth", "wj"};

// The key that shares a gradient picture between rooms: the mode and the gradient text.
inline std::string gradientKey(int mode, const std::string& g) {
    std::string key = std::to_string(mode);
    key += ':';
    key += g;
    return key;
}

// Counts a prepared game's resources in preparation order: its sprites and texts, the rooms'
// colour and gradient backgrounds and gradient pictures, the music files of `_b`, the player's
// sounds, and the fonts of the `css` style lists of library entries, room instances and game
// rooms' built-in settings. Sounds and fonts named by actions are added by whoever prepares the
// scripts, before `finish`.
void countGameResources(const data::PreparedGame& game, ResourceLoad& load, std::string_view dataUrl);

}  // namespace ztr
