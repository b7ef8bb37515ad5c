/*
 * Turns a controller's stored settings into the group data a room is prepared with.
 * makeGroupRecord gives a group its id and lays out circle or polygon points, while matchMember
 * later splits a member's id into a group index and a point number by comparing it with those ids.
 * Both read ids through idText, so a number and its written form compare alike. Unusable input is
 * reported as text to the caller.
 */
#include "objects/group.h"

#include <algorithm>
#include <cctype>

#include "base/dmath.h"
#include "base/numbers.h"
#include "data/builtin_settings.h"
#include "data/text.h"
#include "objects/patterns.h"
#include "script/movement.h"

namespace ztr {

GroupPoint::GroupPoint(double x0, double y0) : Mover(x0, y0) {}
GroupPoint::~GroupPoint() = default;

// ---- preparation

std::shared_ptr<const KindRecord> readGroupSettings(const data::PropertyRecord& add) {
    auto s = std::make_shared<GroupSettings>();
    // Only the two low bits count, after the fraction is cut: 6.9 becomes 6 and is kept as 2. A
    // value that is not a number leaves 0, so nothing is marked.
    if (const auto* gmk = add.find("gmk"); gmk && gmk->isNumber()) s->gmk = uint8_t(truncInt(gmk->number()) & 3);
    s->csc = data::truthy(add.find("csc"));
    s->cag = data::truthy(add.find("cag"));
    s->cds = data::truthy(add.find("cds"));
    return s;
}

namespace {

// A value as the page turns it into text for comparing ids: text as it is, numbers as written.
std::optional<std::string> idText(const data::PropertyValue* v) {
    if (!v) return std::nullopt;
    if (v->isString()) return v->string();
    if (v->isNumber()) return data::formatNumberJs(v->number());
    return std::nullopt;
}

double numberAt(const data::PropertyList& l, size_t i, double fallback) {
    return i < l.size() && l[i].isNumber() ? l[i].number() : fallback;
}

}  // namespace

GroupRecord makeGroupRecord(const data::PropertyRecord& controller, std::vector<std::string>& problems,
                            const std::string& where) {
    GroupRecord g;
    // A gid that is neither text nor number leaves the id empty, and matchMember then passes over
    // this group.
    g.id = idText(controller.find("gid"));
    const data::PropertyValue* gpm = controller.find("gpm");
    static const data::PropertyList kNone;
    const data::PropertyList& m = gpm && gpm->isList() ? gpm->list() : kNone;
    // A plain number sets the arrangement alone: the list stays empty, so count and radius read as
    // 0.
    if (gpm && gpm->isNumber()) g.mode = truncInt(gpm->number());
    else g.mode = truncInt(numberAt(m, 0, 0));
    auto& points = g.points;
    bool capped = false;
    // Points past the cap are dropped but remembered, so that one message covers them however many
    // there were.
    const auto take = [&points, &capped](double x, double y, double) {
        if (points.size() < size_t(kMaxGroupPoints)) points.push_back(std::array<double, 2>{x, y});
        else capped = true;
    };
    const double count = numberAt(m, 1, 0), radius = numberAt(m, 2, 0);
    switch (g.mode) {
        case 0: break;  // the members' offsets, once they are known
        // The count is cut to one above the cap: a runaway count cannot keep the layout busy, yet
        // the one extra point still sets `capped`.
        case 1: circle(take, std::min(count, double(kMaxGroupPoints) + 1), radius); break;
        case 2: {
            const double perSide = numberAt(m, 3, 0);
            // More sides than points allowed cannot fit; the layout stops at the cap anyway.
            if (count > 0 && perSide > 0 && count * perSide <= 2.0 * kMaxGroupPoints) polygon(take, count, perSide, radius);
            else if (count > 0 && perSide > 0) capped = true;
            break;
        }
        default:
            problems.push_back(where + " gpm: arrangement " + data::formatNumberJs(double(g.mode)) + " is not 0, 1 or 2; the group has no points");
            break;
    }
    if (capped)
        problems.push_back(where + " gpm: more than " + std::to_string(kMaxGroupPoints) + " points; the group keeps the first " +
                           std::to_string(kMaxGroupPoints));
    return g;
}

// The first group whose id begins the text decides, even when what follows is unusable; later
// groups are not tried. With ids "a" and "ab", "ab3" stops at "a" because "b3" has no leading
// number. `group` and `member` are written only on success, `why` only on failure.
bool matchMember(const std::vector<GroupRecord>& groups, const data::PropertyValue* value, int& group, int& member,
                 std::string& why) {
    const std::optional<std::string> text = idText(value);
    if (!text) {
        why = "not a text or a number";
        return false;
    }
    const std::string& gpi = *text;
    for (size_t k = 0; k < groups.size(); ++k) {
        const std::optional<std::string>& id = groups[k].id;
        if (!id || gpi.compare(0, id->size(), *id) != 0) continue;
        // The member number: the leading whole number of the rest, as the page reads it.
        size_t i = id->size();
        while (i < gpi.size() && std::isspace(static_cast<unsigned char>(gpi[i]))) ++i;
        bool negative = false;
        if (i < gpi.size() && (gpi[i] == '+' || gpi[i] == '-')) negative = gpi[i++] == '-';
        // A double holds long digit runs without integer overflow; they simply end up beyond the
        // cap and are refused below.
        double n = 0;
        size_t digits = 0;
        for (; i < gpi.size() && gpi[i] >= '0' && gpi[i] <= '9'; ++i, ++digits) n = n * 10 + (gpi[i] - '0');
        if (digits == 0) {
            why = "no member number follows the group id \"" + *id + "\"";
            return false;
        }
        // "-0" passes as member 0; only a negative number other than zero is refused.
        if (negative && n != 0) {
            why = "member number -" + data::formatNumberJs(n) + " is below 0";
            return false;
        }
        if (n >= kMaxGroupPoints) {
            why = "member number " + data::formatNumberJs(n) + " is beyond the " + std::to_string(kMaxGroupPoints) + " a group can hold";
            return false;
        }
        // Here n lies between 0 and 65535, so the conversion to int is exact.
        group = int(k);
        member = int(n);
        return true;
    }
    why = "no group's id begins it";
    return false;
}

}  // namespace ztr
