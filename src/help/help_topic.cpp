/*
 * Supplies the lazy half of a help topic and the copying of the section tree. A topic's text stays
 * a generator until parsed_text() runs it, parses the result and keeps the parsed blocks. Sections
 * own their subsections through unique_ptr, so copying rebuilds each child recursively.
 */
#include "help/help_topic.hpp"

#include "help/help_markup.hpp"

#include <cstring>

namespace help {

topic_text::topic_text(const std::string& t) : generator_(std::make_shared<text_topic_generator>(t)) {}

topic_text& topic_text::operator=(std::shared_ptr<topic_generator> g)
{
	// parsed_ is untouched here; the next parsed_text() sees the new generator and overwrites it.
	generator_ = std::move(g);
	return *this;
}

const std::vector<std::string>& topic_text::parsed_text() const
{
	if(generator_) {
		// Parsed first, stored after: a failed parse leaves the generator for the next display.
		std::vector<std::string> parsed = parse_text((*generator_)());
		parsed_ = std::move(parsed);
		generator_.reset();
	}
	return parsed_;
}

section::section(const section& o) : title(o.title), id(o.id), topics(o.topics), level(o.level)
{
	sections.reserve(o.sections.size());
	for(const auto& s : o.sections) {
		sections.push_back(std::make_unique<section>(*s));
	}
}

section& section::operator=(const section& o)
{
	// Self-assignment would otherwise insert a vector's own range into itself and grow sections
	// while iterating over it.
	if(this == &o) {
		return *this;
	}
	title = o.title;
	id = o.id;
	level = o.level;
	topics.insert(topics.end(), o.topics.begin(), o.topics.end());
	for(const auto& s : o.sections) {
		sections.push_back(std::make_unique<section>(*s));
	}
	return *this;
}

void section::clear()
{
	topics.clear();
	sections.clear();
}

void section::add_section(const section& s)
{
	sections.push_back(std::make_unique<section>(s));
}

void section::add_section(section&& s)
{
	sections.push_back(std::make_unique<section>(std::move(s)));
}

bool title_less(const std::string& a, const std::string& b)
{
	return std::strcoll(a.c_str(), b.c_str()) < 0;
}

} // namespace help
