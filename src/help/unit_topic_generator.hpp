#pragma once

// The help page of one unit type, built the first time the page is shown:
// images, level, advancement links, race, abilities, the basic numbers, the
// description and the attack, resistance and terrain tables, as help markup.

#include "help/help_topic.hpp"

#include <string>

class unit_type;

namespace help {

class unit_topic_generator : public topic_generator
{
public:
	/** @a type belongs to the installed registry and must outlive the generator. */
	explicit unit_topic_generator(const unit_type& type) : type_(type) {}
	std::string operator()() const override;

private:
	const unit_type& type_;
};

} // namespace help
