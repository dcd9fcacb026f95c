#pragma once

// The default computer player, which a side gets for any algorithm name the
// factory does not know.
//
// Its turn, a loop of phases over fresh move maps (combat, villages, healing,
// retreat, targets, recruitment, leader moves), is not built yet: for now it
// announces its turn to the scenario and does nothing else.

#include "ai/ai_interface.hpp"

class ai : public ai_interface
{
public:
	explicit ai(const info& i);
	void play_turn() override;
};
