#include "runtime/variables.h"

namespace ztr {

void VariableStore::rebuild(const script::ExprProgram& names) const {
    byId_.assign(names.nameCount(), -1);
    script::NameId id = 0;
    int32_t i = 0;
    for (const auto& [key, value] : rec_) {
        if (names.lookUp(key, id)) byId_[id] = i;
        ++i;
    }
    // A `$` twin wins over the bare name whatever their order.
    if (twins_) {
        i = 0;
        for (const auto& [key, value] : rec_) {
            if (!key.empty() && key[0] == '$' && names.lookUp(std::string_view(key).substr(1), id)) byId_[id] = i;
            ++i;
        }
    }
    bound_ = shape_;
    names_ = &names;
}

}  // namespace ztr
