#pragma once

// The records of the help tree: topics with their lazily generated text, and
// sections that own their subsections. A topic's text is produced by its
// generator the first time it is shown; copies of a topic share the generator
// until each has consumed it.

#include <memory>
#include <string>
#include <vector>

namespace help {

/** Produces the markup text of one topic. */
class topic_generator
{
public:
	virtual ~topic_generator() = default;
	virtual std::string operator()() const = 0;
};

/** A topic text known in advance. */
class text_topic_generator : public topic_generator
{
public:
	explicit text_topic_generator(const std::string& t) : text_(t) {}
	std::string operator()() const override { return text_; }

private:
	std::string text_;
};

/** The text of one topic: the parsed markup, produced once from the generator. */
class topic_text
{
public:
	topic_text() = default;
	/** Holds a text_topic_generator of @a t. */
	topic_text(const std::string& t);
	/** Takes over @a g (null gives an empty text). */
	explicit topic_text(std::shared_ptr<topic_generator> g) : generator_(std::move(g)) {}
	/** Drops the generator held and takes over @a g. */
	topic_text& operator=(std::shared_ptr<topic_generator> g);

	/**
	 * The runs and element blocks of the text. The first call runs the
	 * generator and drops it; when the markup fails to parse (parse_error) the
	 * generator stays and the next call tries again.
	 */
	const std::vector<std::string>& parsed_text() const;

	/** Whether the generator is still held (the text was not shown yet). */
	bool has_generator() const { return generator_ != nullptr; }

private:
	mutable std::vector<std::string> parsed_;
	mutable std::shared_ptr<topic_generator> generator_;
};

struct topic
{
	topic() = default;
	topic(const std::string& t, const std::string& i, const topic_text& tx) : title(t), id(i), text(tx) {}

	/** Equal ids make equal topics; ids order them in byte order. */
	bool operator==(const topic& o) const { return id == o.id; }
	bool operator<(const topic& o) const { return id < o.id; }

	std::string title;
	std::string id;
	topic_text text;
};

typedef std::vector<topic> topic_list;

struct section;
typedef std::vector<std::unique_ptr<section>> section_list;

struct section
{
	section() = default;
	/** A deep copy; topic generators are shared. */
	section(const section& o);
	section(section&&) = default;
	/** Takes title, id and level of @a o and appends copies of its topics and subsections to the ones here. */
	section& operator=(const section& o);
	section& operator=(section&&) = default;
	~section() = default;

	/** Equal ids make equal sections; ids order them in byte order. */
	bool operator==(const section& o) const { return id == o.id; }
	bool operator<(const section& o) const { return id < o.id; }

	/** Empties the topics and destroys the subsections; title, id and level stay. */
	void clear();
	/** Appends a deep copy of @a s. */
	void add_section(const section& s);
	/** Appends @a s itself (the parser's freshly built subsections need no copy). */
	void add_section(section&& s);

	std::string title;
	std::string id;
	topic_list topics;
	section_list sections;
	int level = 0;
};

/** Whether @a a's title sorts before @a b's under the locale's collation. */
bool title_less(const std::string& a, const std::string& b);

} // namespace help
