#include "objects/player_state.h"

namespace ztr {

namespace {

std::optional<double> saved(const data::PropertyRecord* save, std::string_view key) {
    if (!save) return std::nullopt;
    const data::PropertyValue* v = save->find(key);
    if (!v) return std::nullopt;
    if (v->isNumber()) return v->number();
    if (v->isBool()) return v->boolean() ? 1.0 : 0.0;
    return std::nullopt;
}

// A saved value when the flag asks for it and the save holds it, else the value as it was.
void restore(std::optional<double>& value, bool flag, const data::PropertyRecord* save, std::string_view key) {
    if (!flag) return;
    if (auto v = saved(save, key)) value = v;
}

}  // namespace

PlayerStart loadPlayerState(const data::PlayerSettings& i, int roomType, const PreviousPlayer* previous,
                            const data::PropertyRecord* save) {
    PlayerStart p;
    if (previous) {
        static_cast<PlayerState&>(p) = previous->state;
        if (previous->inRoom) {
            if (i.rj) p.jp = i.jp;
            if (i.rg) p.gd = i.gd;
            if (i.rh) p.mh = i.mh;
            if (i.rn) p.nh = i.mh;
            if (i.rd) p.dk = i.dk;
        }
    } else {
        p.jp = i.jp, p.gd = i.gd, p.mh = i.mh, p.dk = i.dk;
        if (save && roomType != 0 && roomType != 4) {
            restore(p.jp, i.sj, save, "jp");
            restore(p.gd, i.sg, save, "gd");
            restore(p.mh, i.sm, save, "mh");
            restore(p.nh, i.sn, save, "nh");
            restore(p.dk, i.sd, save, "dk");
        }
    }
    if (!p.nh) p.nh = p.mh;
    p.og = i.og, p.cs = i.cs, p.ad = i.ad;
    return p;
}

std::optional<double> olderGravity(const data::PlayerSettings& i, const data::PropertyRecord* save) {
    std::optional<double> gd = i.gravDir ? i.gravDir : i.gd;
    restore(gd, i.sGravDir, save, "$g");
    return gd;
}

PlayerStart loadOlderPlayerState(const data::PlayerSettings& i, const data::PropertyRecord* save) {
    PlayerStart p;
    p.jp = i.jump ? i.jump : i.jp;
    restore(p.jp, i.sJump, save, "$j");
    p.gd = olderGravity(i, save);
    p.cs = i.conShoot ? i.conShoot : i.cs;
    p.ad = i.adMove ? i.adMove : i.ad;
    p.mh = p.nh = i.life ? i.life : i.mh;
    p.dk = i.dk.value_or(0);
    restore(p.dk, i.sDk, save, "$d");
    p.og = 250;
    return p;
}

void shiftStart(std::optional<double> gd, double& x, double& y) {
    if (!gd) return;
    if (*gd == 90) {
        y -= 14;
    } else if (*gd == 0) {
        x += 6;
        y -= 8;
    } else if (*gd == 180) {
        x -= 8;
        y -= 6;
    }
}

}  // namespace ztr
