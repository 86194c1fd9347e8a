// The null model a significance run simulates under.
//
// Both models simulate the same genealogies, draw for draw; they differ in
// how a site's genealogy becomes its two weights and in the clock the
// divergence estimate is put on.
//  - Classic: the polymorphism weight from the ingroup coalescences recorded
//    before the outgroup's lineage joins, the fixed-difference weight from the
//    join; the divergence estimate used unchanged on the simulation's clock.
//  - Coalescent: every branch of the site's genealogy, traced to the common
//    ancestor of all n + m sequences (m outgroup sequences, 1 unless the
//    whole outgroup sample is used), counts for the polymorphism weight when
//    the leaves below it hold some but not all of the ingroup, and for the
//    fixed-difference weight when they hold all of the ingroup and none of
//    the outgroup, or all of the outgroup alone; a branch over part of the
//    outgroup and all or none of the ingroup counts for neither (its
//    mutations make columns polymorphic in the outgroup only, which the
//    data leave out). The divergence estimate halved, since it is made on a
//    clock on which a pair coalesces at rate 1 and the simulation's pairs
//    coalesce at rate 2. Only this model takes m above 1.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvorn {

enum class NullModel { kClassic, kCoalescent };

// "classic" or "coalescent", as the command line, tables and JSON spell it.
std::string NullModelName(NullModel model);

// The model named by `name`; nothing for any other text.
std::optional<NullModel> ParseNullModel(std::string_view name);

}  // namespace halvorn
