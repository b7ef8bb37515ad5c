// Expressions: the small trees of numbers and operators that action and condition arguments
// carry ([opcode, operand, ...] or a plain number). A game compiles every expression once, at
// preparation, into one ExprProgram: a flat array of nodes whose operands are node indexes,
// whose names are small integer ids and whose property numbers are already resolved. A step
// then evaluates with one switch: no parsing, no look-up by name, no allocation, the same code
// in the native and the wasm build. Everything an evaluation reads beyond its operands comes
// through ExprScope, which the game implements over its state.
//
// Values. A value is a number or a truth value (opcodes 7 to 12). Arithmetic and ordering read
// true as 1 and false as 0; the equality opcodes 7 and 8 (and conditions comparing with
// operators 0 and 5, see comp below) see a truth value as unequal to every number, 1 and 0
// included. A value is false-like when it is 0, NaN or false. Trees that can only give numbers
// are known at compile time and carry no tags while they run. Every NaN an evaluation returns
// is the one quiet NaN 0x7ff8000000000000, so results compare bit for bit across builds.
//
// Errors. Reading a property outside the property table, or a player's property (other than
// its last known x and y) while there is no player, is an evaluation error, and so is
// evaluating what could not be compiled. No exception is thrown: the first error is written
// into the scope's `fault` slot and the evaluation goes on with NaN without drawing from any
// generator, so a caller checks `scope.failed()` after evaluating and stops its work there.
// `ExprProgram::errorText` gives the message.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/colour.h"
#include "base/numbers.h"
#include "data/value.h"

namespace ztr::script {

// A number or a truth value. A truth value holds 1 or 0 in `n`, so reading `n` is how
// arithmetic and ordering see any value.
struct Value {
    double n = 0;
    bool truth = false;

    static constexpr Value number(double v) { return {v, false}; }
    static constexpr Value boolean(bool b) { return {b ? 1.0 : 0.0, true}; }
    // True-like: not 0, not NaN, not false.
    bool truthy() const { return n != 0 && n == n; }
};

// Strict equality: numbers by value (NaN unequal to itself, -0 equal to 0), truth values by
// value, a truth value never equal to a number.
inline bool same(Value a, Value b) { return a.truth == b.truth && a.n == b.n; }

// Comparison by a condition's operator number, over values: 0 is same(), 5 its negation, the
// orderings read truth values as 1 and 0 (base/numbers.h comp); any other number is false.
bool comp(Value a, double op, Value b);

// An interned name (InstanceVariable, RoomVariable or SaveVariable), an index into the
// program's name table.
using NameId = uint32_t;

// The number properties of opcode 25, by their document numbers.
enum class Prop : uint8_t {
    x = 1,        // player: the last known x (ExprScope::playerX), even without a player
    y,            // player: the last known y
    scaleX,       // horizontal scale
    scaleY,       // vertical scale; player: negated when gravity points up (direction 90)
    angle,        // player: 0 when gravity points up, else (gravity direction + 90) mod 360
    hspeed,       // player: plus the moving platform's part (h_ + ph_)
    vspeed,       // player: plus the platform's part (v_ + pv_)
    speed,        // player: the length of (hspeed, vspeed)
    direction,    // player: the direction (ztr::dir) of (hspeed, vspeed)
    accel,        // the length of (hacc, vacc); player: gravity strength (grav)
    accelDir,     // the direction (ztr::dir) of (hacc, vacc); player: gravity direction (gd)
    accelAlong,   // acceleration along the motion (acc); player: 0
};

enum class ExprError : uint8_t {
    none,
    noObject,    // "访问不存在的物体": a player's property while there is no player
    noProperty,  // "访问未定义的属性": a property number outside the table
    malformed,   // the expression could not be compiled; detail: its message index
};

// The error slot of an evaluation.
struct ExprFault {
    ExprError error = ExprError::none;
    uint32_t detail = 0;
};

// What an evaluation reads beyond its operands, on behalf of the current instance: the
// instance that runs the action (or the one that started an emission, or a number display
// itself). The game implements it over its state; one scope serves every evaluation of one
// handler call, and nested evaluation keeps it.
//
// Contract:
// - selfProperty(p) is property p of the current instance, as in Prop.
// - hasPlayer() says whether the room has a player now. playerProperty(p) (p from scaleX to
//   accelAlong) and playerVariable are called only when it does; playerX() and playerY() are
//   the last known player position and are called whether or not there is one.
// - Variables: a missing variable reads as NaN, a variable holding text as
//   data::textToNumber of the text, a truth value stays a truth value.
// - counter(i) is Counter i, 0 <= i <= 9999 (the evaluator answers 0 for other indexes
//   itself), 0 when never set.
// - emissionRand(a, b) is the EmissionContext's random function: the seeded generator, except
//   while a cosmetic particle action runs, when it is the unseeded one. It is called only with
//   a != b (equal bounds return a without a draw before it is reached) and draws once.
// - seeded() is the game's seeded generator (value and range forms draw from it directly).
// - emissionParam(k) is element k (0 or 1) of the EmissionContext's `p`: the index of the item
//   being made and the number of items; NaN when no emission has set it.
// None of these may throw; `fault` is written only by the evaluator.
class ExprScope {
public:
    virtual ~ExprScope() = default;

    virtual double selfProperty(Prop p) = 0;
    virtual bool hasPlayer() = 0;
    virtual double playerProperty(Prop p) = 0;
    virtual double playerX() = 0;
    virtual double playerY() = 0;
    virtual Value selfVariable(NameId name) = 0;
    virtual Value playerVariable(NameId name) = 0;
    virtual Value roomVariable(NameId name) = 0;
    virtual Value saveVariable(NameId name) = 0;
    virtual double counter(int index) = 0;
    virtual double emissionRand(double a, double b) = 0;
    virtual double emissionParam(int k) = 0;
    virtual SeededRandom& seeded() = 0;

    // The first evaluation error since the caller last cleared it.
    ExprFault fault;
    bool failed() const { return fault.error != ExprError::none; }
};

// A compiled expression as an argument record holds it: a literal, returned without any
// dispatch, or the program's node that computes it. Plain data.
struct Expr {
    static constexpr uint32_t kLiteral = std::numeric_limits<uint32_t>::max();
    Value literal;
    uint32_t node = kLiteral;
    bool isLiteral() const { return node == kLiteral; }
};

// Assignment operators (`Lib.aE`): the document's 1 adds, 2 multiplies, anything else sets.
enum class AssignOp : uint8_t { set, add, multiply };
AssignOp assignOpOf(double documentNumber);
// current + v, current × v, or v itself (a truth value stays one when set); NaN canonical.
Value assign(AssignOp op, Value current, Value v);

// The program of one game: every compiled expression's nodes and the names they use.
class ExprProgram {
public:
    // Compiles a document value. A malformed one (not a number or a list, an unassigned
    // opcode, a string, truth value, null or record where an expression belongs, too few
    // operands, a bad operand of 24, 25, 29 or 30) adds one problem per fault to `problems`,
    // "PLACE: message" or "PLACE at [i][j]: message" with the position inside the expression,
    // and compiles to a node that raises that message as an evaluation error when reached.
    Expr compile(const data::PropertyValue& v, std::string_view place, std::vector<std::string>& problems);

    // `Lib.eE`: the value of e on behalf of the scope's instance.
    Value eval(const Expr& e, ExprScope& s) const {
        if (e.isLiteral()) return e.literal;
        Value r = value(e.node, s);
        r.n = canonical(r.n);
        return r;
    }
    // The value as a number (a truth value as 1 or 0).
    double evalNumber(const Expr& e, ExprScope& s) const {
        return e.isLiteral() ? e.literal.n : canonical(number(e.node, s));
    }
    // `Lib.aE`: evaluates e, then combines it with the current value.
    Value evalAssign(const Expr& e, AssignOp op, Value current, ExprScope& s) const {
        return assign(op, current, eval(e, s));
    }

    // Names: one id per distinct text, shared by every kind of variable.
    NameId intern(std::string_view name);
    // The id of a name already interned; false when no expression or entry uses it.
    bool lookUp(std::string_view name, NameId& id) const;
    const std::string& name(NameId id) const { return names_[id]; }
    size_t nameCount() const { return names_.size(); }

    // The message of an evaluation error ("" for none).
    std::string errorText(const ExprFault& f) const;

    size_t nodeCount() const { return nodes_.size(); }

    static double canonical(double v) { return v == v ? v : std::numeric_limits<double>::quiet_NaN(); }

private:
    struct Node {
        uint8_t op = 0;    // document opcode, or one of the compiled forms (expr.cpp)
        uint8_t kind = 0;  // what it can give: numbers only, truth values only, or either
        uint32_t a = 0, b = 0, c = 0;  // operand nodes, or a name id, a property, a message
        double lit = 0;
    };
    friend struct ExprCompiler;

    struct Two {
        double x, y;
    };
    Two two(const Node& n, ExprScope& s) const;
    double number(uint32_t i, ExprScope& s) const;
    Value value(uint32_t i, ExprScope& s) const;
    double draw(double a, double b, ExprScope& s) const;

    std::vector<Node> nodes_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, NameId> nameIds_;
    std::vector<std::string> faults_;  // messages of malformed parts
};

// ValueForm [kind, a, b] (`Lib.dec.spd`) against a current value c: kind 0 gives a, 1 a random
// number between a and b from the seeded generator, 2 c + a, 3 c × a. a and b are plain
// numbers. Another kind gives NaN (and is a problem at compile time). NaN results are the
// canonical one, as everywhere here.
struct ValueForm {
    uint8_t kind = 0;
    double a = 0, b = 0;
};
// RangeForm [kind, a, b]: kind 0 gives a, any other a random number between a and b from the
// seeded generator.
struct RangeForm {
    bool random = false;
    double a = 0, b = 0;
};

// Preparation of the two forms and of colour texts (`Lib.dec.color`: color::parse, "#" and
// three or six hex digits). A fault adds "PLACE: message" to `problems` and answers false;
// the form then still holds what the page would compute with (a missing number is NaN), and
// a bad colour is black.
bool compileValueForm(const data::PropertyValue& v, std::string_view place, std::vector<std::string>& problems,
                      ValueForm& out);
bool compileRangeForm(const data::PropertyValue& v, std::string_view place, std::vector<std::string>& problems,
                      RangeForm& out);
bool compileColor(const data::PropertyValue& v, std::string_view place, std::vector<std::string>& problems,
                  color::Triple& out);

double valueForm(const ValueForm& form, double current, SeededRandom& rng);
inline double rangeForm(const RangeForm& form, SeededRandom& rng) {
    return form.random ? ExprProgram::canonical(rng.rand(form.a, form.b)) : form.a;
}

// One expression from JSON text, evaluated on behalf of a plain instance at (0, 0) (scale 1,
// angle 0, no speed or acceleration, no variables) in an empty room without a player, with the
// generator seeded with `seed`: what `ztr eval` prints and the test module's exprEval answers.
struct StandaloneEval {
    int status = 0;     // 0 a value, 1 an evaluation error, 2 malformed input
    std::string text;   // the page's text of the value, the error message, or the problems
    Value value;
    uint32_t draws = 0; // numbers drawn from the generator
};
StandaloneEval evalStandalone(std::string_view json, uint32_t seed);

// The page's text of a value (String(v)): "true", "false" or data::formatNumberJs.
std::string valueText(Value v);

}  // namespace ztr::script
