/*
 * Drives the page's music from the records of the current room and the one being entered.
 * enterMusic compares the two rooms' tracks, so it has to run while the World still points at the
 * room being left; otherwise the track would match itself and never be loaded. updateRate and
 * syncMusic work on the current room and share its synced setting.
 */
#include "runtime/music.h"

#include <cmath>

namespace ztr {

namespace {

// The current room plays a track of its own.
bool roomHasTrack(const World& w) { return w._r && w.room >= 0 && w.preparedRoom().musicMode == 2; }

}  // namespace

double musicVolume(const World& w) {
    if (!w._r) return 100;
    const data::MusicRecord* t = w.doc.track(w._r->bgm.i);
    return t ? t->v : 100;
}

void musicFadeCheck(World& w, int target) {
    if (target < 0 || size_t(target) >= w.prep.rooms.size() || w.trans.countdown <= 0) return;
    const data::RoomRecord& to = w.doc.R[size_t(target)];
    const int mode = w.prep.rooms[size_t(target)].musicMode;
    bool fade = mode != 0 && !to.bgm.a;
    if (mode == 2) {
        const data::MusicRecord* a = w.doc.track(to.bgm.i);
        const data::MusicRecord* b = w._r ? w.doc.track(w._r->bgm.i) : nullptr;
        // A track missing on either side counts as a change, so the music fades then too.
        if (!a || !b || a->d != b->d) fade = true;
    }
    if (fade) w.trans.musicFade = w.trans.countdown;
}

void enterMusic(World& w, size_t index) {
    const data::RoomRecord& to = w.doc.R[index];
    if (w.prep.rooms[index].musicMode != 2) return;
    PagePort& port = w.port;
    const data::MusicRecord* track = w.doc.track(to.bgm.i);
    const std::string* addr = track ? w.load.musicAddress(track->d) : nullptr;
    if (!addr || *addr == "0") {
        port.musicStop();
        return;
    }
    const data::MusicRecord* cur = roomHasTrack(w) ? w.doc.track(w._r->bgm.i) : nullptr;
    bool play = false;
    // The same track plays on without being loaded again, and its volume is set only if it has to
    // be restarted.
    if (cur && cur->d == track->d) {
        port.musicLoop(to.bgm.l);
        play = to.bgm.a && to.bgm.l && port.musicState() == 0;
    } else {
        port.musicUrl(*addr);
        port.musicLoop(to.bgm.l);
        play = to.bgm.a;
    }
    if (play) {
        port.musicPlay();
        port.musicVolume(track->v);
    }
}

void updateRate(World& w) {
    const bool synced = roomHasTrack(w) && w._r->bgm.s;
    // A period of 10 ms gives rate 2 and 40 ms gives 0.5; unsynced music stays at 1.
    w.port.musicRate(std::isfinite(w.period) && synced ? 20 / w.period : 1);
}

void syncMusic(World& w) {
    if (!roomHasTrack(w) || !w._r->bgm.s) return;
    PagePort& port = w.port;
    const int state = port.musicState();
    if (state == 1) {
        // A drift of 0.08 s is left alone and 0.15 s is corrected, which avoids a seek on every
        // step.
        if (std::abs(port.musicTime() - w.syncClock) > 0.1) port.setMusicTime(w.syncClock);
        w.syncClock += 0.02;
        const double len = port.musicLength();
        // With a looping track of 60 s, a clock of 60.01 becomes 0.01, following the track round.
        if (std::isfinite(len) && w.syncClock > len && w._r->bgm.l) w.syncClock -= len;
    } else if (state == 0) {
        w.syncClock = 0;
    }
}

}  // namespace ztr
