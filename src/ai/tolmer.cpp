#include "ai/tolmer.hpp"

#include "base/config.hpp"
#include "sides/team.hpp"
#include "units/unit_map.hpp"

namespace tolmer {

unit_memory::unit_memory(const game_data& /*gamedata*/, const config& /*ai_memory*/, const gamemap* /*map*/) {}

void unit_memory::add_unit_sighting(const unit& /*u*/, const map_location& /*loc*/, int /*turn*/) {}
void unit_memory::remove_unit_sighting(const std::string& /*id*/) {}
void unit_memory::write(config& /*cfg*/) const {}
void unit_memory::known_map(unit_map& /*units*/, int /*min_turn*/) const {}
void unit_memory::remove_at(std::size_t /*i*/) {}

tolmer_ai::tolmer_ai(const info& i) : ai_interface(i), memory_(i.gameinfo, current_team().ai_memory(), &i.map) {}

void tolmer_ai::play_turn() {}

} // namespace tolmer
