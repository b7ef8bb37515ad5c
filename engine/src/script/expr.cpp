/*
 * Turns nested [opcode, operands...] lists into a flat node array and evaluates it against an
 * ExprScope. Compiling checks the structure once, records problems with their position and puts a
 * fault node where a part is malformed, so evaluation need not check it again. Evaluation recurses
 * by node index: number() computes plain doubles, value() also keeps the tag that tells a truth
 * value from a number. The first error stays in the scope while the rest computes with NaN. Value
 * forms, range forms and colours have small compilers of their own, and evalStandalone runs one
 * expression without a game.
 */
#include "script/expr.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "base/dmath.h"
#include "data/document.h"
#include "data/text.h"

namespace ztr::script {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What a node can give. Number-only nodes are evaluated without tags.
enum Kind : uint8_t { kNumber, kTruth, kEither };

// Compiled forms beside the document opcodes 0 to 55.
enum CompiledOp : uint8_t {
    // Starts above the document opcodes so that both sets share the one-byte op field and the same
    // switch in number().
    kLiteral = 64,
    kFault,        // a malformed part: a = message index
    kSameValues,   // 7 when an operand may be a truth value
    kOtherValues,  // 8 likewise
    kSelfProp,     // 25, current instance, a = property
    kPlayerProp,   // 25, player, a = property 3..12
    kPlayerX,      // 25, player, property 1
    kPlayerY,      // 25, player, property 2
    kSelfVar,      // 25, current instance, a = name
    kPlayerVar,    // 25, player, a = name
    kNoProp,       // 25 with a number outside the table; a = 1 for the player
};

// Operands per document opcode; -1 for an unassigned one.
int operandCount(double op) {
    // Written as a negated range so that NaN is refused too. Fractions such as 7.5 fail the floor
    // test, so the cast below only sees whole numbers from 0 to 55.
    if (!(op >= 0 && op <= 55) || op != std::floor(op)) return -1;
    const int o = int(op);
    if (o <= 20) return 2;
    if (o == 24 || o == 29 || o == 30 || (o >= 31 && o <= 44)) return 1;
    if (o == 25 || o == 48 || o == 49 || o >= 52) return 2;
    if (o == 50 || o == 51) return 3;
    return -1;  // 21-23, 26-28, 45-47
}

std::string describe(const data::PropertyValue& v) {
    if (v.isNumber()) return "the number " + data::formatNumberJs(v.number());
    if (v.isString()) {
        const std::string& s = v.string();
        return "the string \"" + (s.size() > 40 ? s.substr(0, 40) + "..." : s) + "\"";
    }
    if (v.isBool()) return v.boolean() ? "true" : "false";
    if (v.isNull()) return "null";
    if (v.isRecord()) return "a record";
    return v.list().empty() ? "an empty list" : "a list";
}

// x ** y as the page computes it: where C's pow answers 1 (1 to the power NaN, ±1 to an
// infinite power) the page answers NaN.
double jsPow(double x, double y) {
    if (y != y || (std::isinf(y) && std::fabs(x) == 1)) return kNaN;
    return dm::pow(x, y);
}

double sign(double v) {
    if (v > 0) return 1;
    if (v < 0) return -1;
    return v;  // ±0 and NaN as they are
}

}  // namespace

bool comp(Value a, double op, Value b) {
    // Only 0 and 5 take the truth tags into account, through same(); any other op compares the
    // numeric parts alone. These are comparison numbers, not expression opcodes, where equality is
    // 7 and inequality 8.
    if (op == 0) return same(a, b);
    if (op == 5) return !same(a, b);
    return ztr::comp(a.n, op, b.n);
}

// Anything but 1 and 2, NaN included, means plain assignment.
AssignOp assignOpOf(double documentNumber) {
    if (documentNumber == 1) return AssignOp::add;
    if (documentNumber == 2) return AssignOp::multiply;
    return AssignOp::set;
}

// Adding and multiplying work on the numeric parts and give an untagged number, so a truth value
// becomes a number here. Setting returns v as it is, tag included, and ignores the current value.
Value assign(AssignOp op, Value current, Value v) {
    switch (op) {
        case AssignOp::add: return Value::number(ExprProgram::canonical(current.n + v.n));
        case AssignOp::multiply: return Value::number(ExprProgram::canonical(current.n * v.n));
        case AssignOp::set: break;
    }
    return v;
}

// One compile call: where it stands, the path inside the expression, the problems it adds.
struct ExprCompiler {
    ExprProgram& p;
    std::string_view place;
    std::vector<std::string>& problems;
    std::string path;  // "[2][1]": the position of the part being compiled

    using Node = ExprProgram::Node;

    // Callers keep the returned index, not a reference, since the array may move when later nodes
    // are added.
    uint32_t push(Node n) {
        p.nodes_.push_back(n);
        return uint32_t(p.nodes_.size() - 1);
    }

    // The text goes to two places: problems for whoever compiles, and faults_ for evaluation,
    // where the node's index in `a` leads errorText back to it. Inside operand 1 of operand 2 it
    // reads "place at [2][1]: message". Compiling goes on after a fault, so one pass can report
    // several.
    uint32_t fault(const std::string& message) {
        std::string text(place);
        if (!path.empty()) text += " at " + path;
        text += ": " + message;
        problems.push_back(text);
        p.faults_.push_back(std::move(text));
        Node n;
        n.op = kFault;
        n.a = uint32_t(p.faults_.size() - 1);
        return push(n);
    }

    uint32_t literal(double v) {
        Node n;
        n.op = kLiteral;
        n.lit = ExprProgram::canonical(v);
        return push(n);
    }

    // Operand k (1 and up) of list l, compiled with its position in the path.
    uint32_t operand(const data::PropertyList& l, size_t k, int depth) {
        return withPath(k, [&] { return node(l[k], depth + 1); });
    }

    // Each call returns the index of the node it pushed last, a fault node included, so a parent
    // can always link to its operands. The root has depth 0 and only lists are held to the depth
    // limit, which also bounds the recursion of evaluation.
    uint32_t node(const data::PropertyValue& v, int depth) {
        if (v.isNumber()) return literal(v.number());
        if (!v.isList() || v.list().empty())
            return fault("expected a number or an [opcode, operands...] list, found " + describe(v));
        if (depth > data::kMaxDocumentDepth)
            return fault("nested deeper than " + std::to_string(data::kMaxDocumentDepth) + " levels");
        const data::PropertyList& l = v.list();
        if (!l[0].isNumber()) return fault("the opcode must be a number, found " + describe(l[0]));
        const double opcode = l[0].number();
        const int count = operandCount(opcode);
        const std::string name = "opcode " + data::formatNumberJs(opcode);
        if (count < 0) return fault(name + " is not assigned");
        // Only too few operands are refused; extra ones are never looked at. [1, 5] has one
        // operand where two are needed and becomes a fault, while [32, 5, 6] compiles like [32,
        // 5].
        if (l.size() - 1 < size_t(count))
            return fault(name + " needs " + std::to_string(count) + (count == 1 ? " operand" : " operands") + ", found " +
                         std::to_string(l.size() - 1));
        const int op = int(opcode);
        Node n;
        n.op = uint8_t(op);
        n.kind = kNumber;
        // Opcodes whose arguments are plain numbers or names rather than expressions return from
        // this switch, before the operands are compiled as nodes.
        switch (op) {
            case 24: {
                if (!l[1].isNumber() || (l[1].number() != 0 && l[1].number() != 1))
                    return withPath(1, [&] { return fault(name + " needs the plain number 0 or 1, found " + describe(l[1])); });
                n.a = uint32_t(l[1].number());
                return push(n);
            }
            case 25: return property(l, name);
            case 29:
            case 30: {
                if (!l[1].isString())
                    return withPath(1, [&] { return fault(name + " needs a variable name, found " + describe(l[1])); });
                n.a = p.intern(l[1].string());
                // What a variable holds is known only when it is read, so the node must go through
                // value() to keep a possible truth tag.
                n.kind = kEither;
                return push(n);
            }
            default: break;
        }
        // Children first: a parent always comes after its operands in the array.
        n.a = operand(l, 1, depth);
        if (count >= 2) n.b = operand(l, 2, depth);
        if (count >= 3) n.c = operand(l, 3, depth);
        const uint8_t ka = p.nodes_[n.a].kind;
        const uint8_t kb = count >= 2 ? p.nodes_[n.b].kind : uint8_t(kNumber);
        if (op >= 7 && op <= 12) {
            n.kind = kTruth;
            // Tags matter only if an operand can carry one. [7, 1, 2] stays 7 and compares
            // doubles; [7, [29, "a"], 1] becomes kSameValues, since the variable may hold a truth
            // value.
            if (op == 7 && (ka != kNumber || kb != kNumber)) n.op = kSameValues;
            if (op == 8 && (ka != kNumber || kb != kNumber)) n.op = kOtherValues;
        } else if (op == 13 || op == 14) {
            // These return one of their operands unchanged, so the result's kind is certain only
            // when both agree. [13, [9, 1, 2], 5] can give a truth value or a number and is
            // kEither.
            n.kind = ka == kb ? ka : uint8_t(kEither);
        }
        return push(n);
    }

    // f() run with operand k's position appended to the path.
    template <class F>
    uint32_t withPath(size_t k, F f) {
        // Cutting back to the mark removes this position and anything nested calls appended, so
        // the next operand starts from the parent's path. List positions serve directly as operand
        // numbers, because the opcode sits at 0.
        const size_t mark = path.size();
        path.append("[").append(std::to_string(k)).append("]");
        const uint32_t i = f();
        path.resize(mark);
        return i;
    }

    // [25, who, property]: resolved here to the column and the property, or to a name.
    uint32_t property(const data::PropertyList& l, const std::string& name) {
        if (!l[1].isNumber())
            return withPath(1, [&] { return fault(name + " needs a plain number for who, found " + describe(l[1])); });
        // Only 1 selects the player; any other number means the current instance.
        const bool player = l[1].number() == 1;
        Node n;
        n.kind = kNumber;
        const data::PropertyValue& q = l[2];
        if (q.isString()) {
            n.op = player ? kPlayerVar : kSelfVar;
            n.a = p.intern(q.string());
            n.kind = kEither;
            return push(n);
        }
        if (!q.isNumber())
            return withPath(2, [&] { return fault(name + " needs a property number or a variable name, found " + describe(q)); });
        const double k = q.number();
        if (!(k >= 1 && k <= 12) || k != std::floor(k)) {
            // Defined behaviour, not a malformed document: an error when evaluated.
            n.op = kNoProp;
            // Keeps who was asked, because a missing player is reported ahead of the unknown
            // property.
            n.a = player;
            return push(n);
        }
        // The player's properties 1 and 2 get nodes of their own because the scope answers them
        // without a player, whereas 3 to 12 raise an error when there is none.
        n.a = uint32_t(k);
        if (!player) n.op = kSelfProp;
        else if (k == 1) n.op = kPlayerX;
        else if (k == 2) n.op = kPlayerY;
        else n.op = kPlayerProp;
        return push(n);
    }
};

// A plain number needs no node: it is kept in the Expr itself. For anything else e.node is the
// root, which is the last node pushed because operands come before their parent.
Expr ExprProgram::compile(const data::PropertyValue& v, std::string_view place, std::vector<std::string>& problems) {
    Expr e;
    if (v.isNumber()) {
        e.literal = Value::number(canonical(v.number()));
        return e;
    }
    ExprCompiler c{*this, place, problems, {}};
    e.node = c.node(v, 0);
    e.literal = Value::number(kNaN);
    return e;
}

// Ids count up from 0 in order of first appearance, so an id is also the index of its name in
// names_. A name seen before gets its old id, which lets variables be compared and looked up by
// number.
NameId ExprProgram::intern(std::string_view name) {
    auto [it, added] = nameIds_.try_emplace(std::string(name), NameId(names_.size()));
    if (added) names_.push_back(it->first);
    return it->second;
}

// Never adds a name, so it works on a finished program; id is left alone when the name is unknown.
bool ExprProgram::lookUp(std::string_view name, NameId& id) const {
    const auto it = nameIds_.find(std::string(name));
    if (it == nameIds_.end()) return false;
    id = it->second;
    return true;
}

std::string ExprProgram::errorText(const ExprFault& f) const {
    switch (f.error) {
        case ExprError::none: return "";
        case ExprError::noObject: return "访问不存在的物体";
        case ExprError::noProperty: return "访问未定义的属性";
        // detail is an index into faults_. The default branch of number() passes faults_.size() on
        // purpose, which fails this bound and gives the general text.
        case ExprError::malformed: return f.detail < faults_.size() ? faults_[f.detail] : "malformed expression";
    }
    return "";
}

namespace {

// The first error stays; what follows computes with NaN.
double raise(ExprScope& s, ExprError e, uint32_t detail = 0) {
    if (!s.failed()) s.fault = {e, detail};
    return kNaN;
}

}  // namespace

// Rule R over the EmissionContext's random function: equal bounds answer without a draw, and
// nothing is drawn once an error has ended the evaluation's work.
double ExprProgram::draw(double a, double b, ExprScope& s) const {
    // A NaN bound is not equal to itself, so it does not take this way out and still draws unless
    // an error came before.
    if (a == b) return a;
    if (s.failed()) return kNaN;
    return s.emissionRand(a, b);
}

// The first two operands, the first evaluated first: C++ leaves the order of a + b's operands
// open, and the order of draws is behaviour.
ExprProgram::Two ExprProgram::two(const Node& n, ExprScope& s) const {
    const double x = number(n.a, s);
    return {x, number(n.b, s)};
}

// Also accepts nodes that can carry a truth tag and gives just their numeric part: a comparison
// yields 1 or 0. Operands are evaluated anew on each visit, in document order, so draws and errors
// happen in that order too.
double ExprProgram::number(uint32_t i, ExprScope& s) const {
    const Node& n = nodes_[i];
    switch (n.op) {
        case kLiteral: return n.lit;
        case 0: { const auto [x, y] = two(n, s); return draw(x, y, s); }
        case 1: { const auto [x, y] = two(n, s); return x + y; }
        case 2: { const auto [x, y] = two(n, s); return x - y; }
        case 3: { const auto [x, y] = two(n, s); return x * y; }
        case 4: { const auto [x, y] = two(n, s); return x / y; }
        // The result takes the sign of x: -7 and 3 give -1.
        case 5: { const auto [x, y] = two(n, s); return std::fmod(x, y); }
        case 6: { const auto [x, y] = two(n, s); return jsPow(x, y); }
        case 7: { const auto [x, y] = two(n, s); return x == y; }
        case 8: { const auto [x, y] = two(n, s); return x != y; }
        // Goes through value() because number() would drop the tags that same() has to see.
        case kSameValues: {
            const Value x = value(n.a, s), y = value(n.b, s);
            return same(x, y);
        }
        case kOtherValues: {
            const Value x = value(n.a, s), y = value(n.b, s);
            return !same(x, y);
        }
        case 9: { const auto [x, y] = two(n, s); return x < y; }
        case 10: { const auto [x, y] = two(n, s); return x <= y; }
        case 11: { const auto [x, y] = two(n, s); return x > y; }
        case 12: { const auto [x, y] = two(n, s); return x >= y; }
        // The second operand is evaluated only if the first is neither 0 nor NaN, so its draws and
        // errors do not occur otherwise. [13, 0, [0, 1, 6]] gives 0 without a draw, and a NaN
        // first operand is returned as NaN.
        case 13: {
            const double x = number(n.a, s);
            return x != 0 && x == x ? number(n.b, s) : x;
        }
        // The mirror case: 0 or NaN falls through to the second operand, so [14, 0, 3] gives 3 and
        // [14, 2, 3] gives 2 without evaluating the 3.
        case 14: {
            const double x = number(n.a, s);
            return x != 0 && x == x ? x : number(n.b, s);
        }
        case 15: { const auto [x, y] = two(n, s); return int32Of(x) & int32Of(y); }
        case 16: { const auto [x, y] = two(n, s); return int32Of(x) ^ int32Of(y); }
        case 17: { const auto [x, y] = two(n, s); return int32Of(x) | int32Of(y); }
        // The count is taken modulo 32, since C++ leaves larger shifts undefined: 1 shifted by 33
        // is 1 shifted by 1, so 2. Shifting as unsigned and converting back lets bits run into the
        // sign: 1 shifted by 31 gives -2147483648.
        case 18: { const auto [x, y] = two(n, s); return int32_t(uint32_t(int32Of(x)) << (uint32_t(int32Of(y)) & 31)); }
        // The signed shift keeps the sign, so -8 shifted by 1 gives -4.
        case 19: { const auto [x, y] = two(n, s); return int32Of(x) >> (uint32_t(int32Of(y)) & 31); }
        // A whole number with both ends included, in either order. For 6 and 1 the bounds become 1
        // and 6, the draw runs from 1 to 7, and the floor makes 6 as likely as the rest. Because
        // of the added 1, equal bounds such as 3 and 3 still use up a draw, unlike opcode 0.
        case 20: {
            const auto [x, y] = two(n, s);
            double r = roundHalfUp(x), t = roundHalfUp(y);
            if (r > t) std::swap(r, t);
            return std::floor(draw(r, t + 1, s));
        }
        case 24: return s.emissionParam(int(n.a));
        case kSelfProp: return s.selfProperty(Prop(n.a));
        case kPlayerX: return s.playerX();
        case kPlayerY: return s.playerY();
        case kPlayerProp: return s.hasPlayer() ? s.playerProperty(Prop(n.a)) : raise(s, ExprError::noObject);
        case kNoProp: return raise(s, n.a && !s.hasPlayer() ? ExprError::noObject : ExprError::noProperty);
        case 29:
        case 30:
        case kSelfVar:
        // value() handles these four itself and does not come back here, as they are compiled as
        // kEither.
        case kPlayerVar: return value(i, s).n;
        case 31: {
            // Truncation comes before the range test, so 4.9 reads counter 4 and -0.5 reads
            // counter 0. NaN and indices outside 0 to 9999 give 0 without asking the scope, which
            // also keeps the int conversion in range.
            const double t = std::trunc(number(n.a, s));
            return t >= 0 && t <= 9999 ? s.counter(int(t)) : 0;
        }
        case 32: return std::fabs(number(n.a, s));
        case 33: return std::floor(number(n.a, s));
        case 34: return roundHalfUp(number(n.a, s));
        case 35: return dm::sinDeg(number(n.a, s));
        case 36: return dm::cosDeg(number(n.a, s));
        case 37: return sign(number(n.a, s));
        case 38: return std::ceil(number(n.a, s));
        case 39: return dm::tanDeg(number(n.a, s));
        case 40: return dm::log(number(n.a, s));
        case 41: return dm::exp(number(n.a, s));
        case 42: return dm::asinDeg(number(n.a, s));
        case 43: return dm::acosDeg(number(n.a, s));
        case 44: return dm::atanDeg(number(n.a, s));
        case 48: { const auto [x, y] = two(n, s); return jsMax(x, y); }
        case 49: { const auto [x, y] = two(n, s); return jsMin(x, y); }
        case 50: {
            const auto [x, y] = two(n, s);
            const double z = number(n.c, s);
            // The upper limit z is applied last and wins if the limits cross: 12 with 0 and 10
            // gives 10, and 5 with 8 and 3 gives 3.
            return jsMin(jsMax(x, y), z);
        }
        case 51: {
            const auto [x, y] = two(n, s);
            const double z = number(n.c, s);
            // Linear from x at z = 0 to y at z = 1: 10, 20 and 0.25 give 12.5. z is not limited,
            // so 1.5 carries on to 25.
            return x + (y - x) * z;
        }
        // The multiple of y at or below x for a positive y: 7 and 3 give 6, -7 and 3 give -9. A
        // zero y gives NaN.
        case 52: { const auto [x, y] = two(n, s); return y * std::floor(x / y); }
        case 53: { const auto [x, y] = two(n, s); return dm::atan2Deg(x, y); }
        case 54: { const auto [x, y] = two(n, s); return dis(x, y); }
        case 55: { const auto [x, y] = two(n, s); return dir(x, y); }
        case kFault: return raise(s, ExprError::malformed, n.a);
        default: return raise(s, ExprError::malformed, uint32_t(faults_.size()));  // never compiled
    }
}

// Only nodes that may give a truth value come here with a switch; number-only ones go to
// number() and are tagged once, at the end.
Value ExprProgram::value(uint32_t i, ExprScope& s) const {
    const Node& n = nodes_[i];
    if (n.kind == kNumber) return Value::number(number(i, s));
    switch (n.op) {
        // Follows the same short circuit as in number(), but returns the chosen operand with its
        // tag, so a truth value passed through stays one.
        case 13: {
            const Value x = value(n.a, s);
            return x.truthy() ? value(n.b, s) : x;
        }
        case 14: {
            const Value x = value(n.a, s);
            return x.truthy() ? x : value(n.b, s);
        }
        case 29: return s.roomVariable(n.a);
        case 30: return s.saveVariable(n.a);
        case kSelfVar: return s.selfVariable(n.a);
        case kPlayerVar: return s.hasPlayer() ? s.playerVariable(n.a) : Value::number(raise(s, ExprError::noObject));
        default: return Value::boolean(number(i, s) != 0);  // the comparisons
    }
}

namespace {

// A plain number of a form, or NaN with a problem.
double formNumber(const data::PropertyList& l, size_t k, const char* what, std::string_view place,
                  std::vector<std::string>& problems, bool& ok) {
    // ok is only ever lowered, so a caller can share one flag over several numbers and report each
    // bad one before it gives up.
    if (k < l.size() && l[k].isNumber()) return l[k].number();
    ok = false;
    problems.push_back(std::string(place) + ": " + what + " needs a plain number at [" + std::to_string(k) + "], found " +
                       (k < l.size() ? describe(l[k]) : std::string("nothing")));
    return kNaN;
}

// [kind, a, b]: the kind and a are read; b only where the kind draws.
const data::PropertyList* formList(const data::PropertyValue& v, const char* what, std::string_view place,
                                   std::vector<std::string>& problems) {
    // The returned pointer refers into v and is good only as long as v is unchanged; null means a
    // problem has been added.
    if (v.isList() && !v.list().empty() && v.list()[0].isNumber()) return &v.list();
    problems.push_back(std::string(place) + ": " + what + " must be a [kind, a, b] list, found " + describe(v));
    return nullptr;
}

}  // namespace

bool compileValueForm(const data::PropertyValue& v, std::string_view place, std::vector<std::string>& problems,
                      ValueForm& out) {
    out = {};
    // A form that fails to compile keeps this kind, and valueForm then answers NaN instead of
    // acting as a fixed value.
    out.kind = 4;  // NaN until known
    const data::PropertyList* l = formList(v, "a value form", place, problems);
    if (!l) return false;
    bool ok = true;
    const double kind = (*l)[0].number();
    if (kind == 0 || kind == 1 || kind == 2 || kind == 3) {
        out.kind = uint8_t(kind);
    } else {
        // No return here, so a bad number in the same form is reported in the same pass.
        ok = false;
        problems.push_back(std::string(place) + ": value form kind " + data::formatNumberJs(kind) + " is not 0, 1, 2 or 3");
    }
    out.a = formNumber(*l, 1, "a value form", place, problems, ok);
    // b is looked at only for the drawing kind: [2, 5] is complete, while [1, 5] is refused for
    // want of its second bound.
    if (out.kind == 1) out.b = formNumber(*l, 2, "a value form", place, problems, ok);
    return ok;
}

bool compileRangeForm(const data::PropertyValue& v, std::string_view place, std::vector<std::string>& problems,
                      RangeForm& out) {
    out = {};
    const data::PropertyList* l = formList(v, "a range form", place, problems);
    if (!l) {
        out.a = kNaN;
        return false;
    }
    bool ok = true;
    // Any kind other than 0 counts as random, so unlike a value form no kind is refused here. [0,
    // 5] stands for a fixed 5 and needs no b.
    out.random = (*l)[0].number() != 0;
    out.a = formNumber(*l, 1, "a range form", place, problems, ok);
    if (out.random) out.b = formNumber(*l, 2, "a range form", place, problems, ok);
    return ok;
}

bool compileColor(const data::PropertyValue& v, std::string_view place, std::vector<std::string>& problems,
                  color::Triple& out) {
    // A colour that does not parse leaves black in out beside the false result.
    out = {0, 0, 0};
    if (v.isString())
        if (auto c = color::parse(v.string())) {
            out = *c;
            return true;
        }
    problems.push_back(std::string(place) + ": expected a colour \"#rgb\" or \"#rrggbb\", found " + describe(v));
    return false;
}

// With current 10 and a = 1.5, kind 2 gives 11.5 and kind 3 gives 15. Kind 1 alone takes a number
// from rng, so the other kinds leave the sequence of later draws as it was.
double valueForm(const ValueForm& form, double current, SeededRandom& rng) {
    switch (form.kind) {
        case 0: return form.a;
        case 1: return ExprProgram::canonical(rng.rand(form.a, form.b));
        case 2: return ExprProgram::canonical(current + form.a);
        case 3: return ExprProgram::canonical(current * form.a);
        default: return kNaN;
    }
}

std::string valueText(Value v) {
    if (v.truth) return v.n != 0 ? "true" : "false";
    return data::formatNumberJs(v.n);
}

namespace {

// A plain instance at (0, 0) in an empty room without a player.
class PlainScope final : public ExprScope {
public:
    explicit PlainScope(uint32_t seed) { rng_.seed = seed; }
    // Counts calls of emissionRand only; numbers taken through seeded() come from the same
    // generator but are not counted.
    uint32_t draws = 0;

    // Scales are 1, as for an unscaled object; every other property is 0.
    double selfProperty(Prop p) override { return p == Prop::scaleX || p == Prop::scaleY ? 1 : 0; }
    bool hasPlayer() override { return false; }
    double playerProperty(Prop) override { return kNaN; }
    double playerX() override { return 0; }
    double playerY() override { return 0; }
    Value selfVariable(NameId) override { return Value::number(kNaN); }
    Value playerVariable(NameId) override { return Value::number(kNaN); }
    Value roomVariable(NameId) override { return Value::number(kNaN); }
    Value saveVariable(NameId) override { return Value::number(kNaN); }
    double counter(int) override { return 0; }
    double emissionRand(double a, double b) override {
        ++draws;
        return rng_.rand(a, b);
    }
    double emissionParam(int) override { return kNaN; }
    SeededRandom& seeded() override { return rng_; }

private:
    SeededRandom rng_;
};

}  // namespace

// Status 2 means the text could not be parsed or compiled, and nothing was evaluated; status 1
// means evaluation raised an error. In the second case value and draws are filled in already, and
// text holds the error instead of the result.
StandaloneEval evalStandalone(std::string_view json, uint32_t seed) {
    StandaloneEval out;
    data::PropertyValue v;
    try {
        v = data::parseValue(json);
    } catch (const data::DocumentError& e) {
        out.status = 2;
        out.text = std::string("expression: ") + e.what();
        return out;
    }
    ExprProgram program;
    std::vector<std::string> problems;
    const Expr e = program.compile(v, "expression", problems);
    // A program with faults could still run up to the first one reached, but here any problem ends
    // the call and all of them are listed, one per row.
    if (!problems.empty()) {
        out.status = 2;
        for (const std::string& p : problems) out.text += (out.text.empty() ? "" : "\n") + p;
        return out;
    }
    PlainScope scope(seed);
    out.value = program.eval(e, scope);
    out.draws = scope.draws;
    if (scope.failed()) {
        out.status = 1;
        out.text = program.errorText(scope.fault);
        return out;
    }
    out.text = valueText(out.value);
    return out;
}

}  // namespace ztr::script
