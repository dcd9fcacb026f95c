#pragma once

// translatable_string: the value of every config attribute and most user texts.
//
// A value is plain text, or a sequence of parts each opened by a marker byte:
//   0x04 <id low> <id high> text   a part to translate in the registered domain <id>
//   0x02 text                      a plain part
//   0x01 <domain name> 0x03 text   a part to translate in the named domain
// The stored form (binary KVL, saves, network) uses only 0x01 and 0x02 parts,
// because domain ids are valid within one run only.

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

class translatable_string
{
public:
	static constexpr char TRANSLATABLE_PART = 0x01;
	static constexpr char UNTRANSLATABLE_PART = 0x02;
	static constexpr char TEXTDOMAIN_SEPARATOR = 0x03;
	static constexpr char ID_TRANSLATABLE_PART = 0x04;

	/** A cursor over the parts of a value. */
	class walker
	{
	public:
		explicit walker(const translatable_string& s);

		/** Moves to the next part. */
		void next()
		{
			begin_ = end_;
			update();
		}
		/** True when every part has been read. */
		bool eos() const { return begin_ == value_.size(); }
		/** True when the current part is the last one. */
		bool last() const { return end_ == value_.size(); }

		/** Offsets of the current part's text in the internal text. */
		std::size_t begin() const { return begin_; }
		std::size_t end() const { return end_; }
		std::string text() const { return value_.substr(begin_, end_ - begin_); }
		/** Domain of the current part; empty for a plain part. */
		const std::string& textdomain() const { return textdomain_; }
		bool translatable() const { return translatable_; }

	private:
		void update();

		const std::string& value_;
		std::size_t begin_;
		std::size_t end_;
		std::string textdomain_;
		bool translatable_;
	};

	translatable_string() = default;
	translatable_string(const std::string& plain);
	translatable_string(const char* plain);
	/** Plain text (explicit, so that no call between the string forms becomes ambiguous). */
	explicit translatable_string(std::string_view plain) : value_(plain) {}
	/**
	 * One part to translate in @a textdomain (registered when new). An empty
	 * @a msgid gives the empty value; a domain the registry refuses, plain text.
	 */
	translatable_string(const std::string& msgid, const std::string& textdomain);

	translatable_string(const translatable_string& other)
		: value_(other.value_)
		, translated_value_(other.translated_value_ ? copy_translation(*other.translated_value_) : nullptr)
		, translatable_(other.translatable_)
		, last_untranslatable_(other.last_untranslatable_)
	{
	}
	translatable_string(translatable_string&&) noexcept = default;
	translatable_string& operator=(const translatable_string& other);
	translatable_string& operator=(translatable_string&& other) noexcept;
	translatable_string& operator=(const std::string& plain);
	translatable_string& operator=(const char* plain);

	/** The value that a stored form describes; a malformed one keeps the parts before the fault. */
	static translatable_string from_serialized(const std::string& serialized);
	/** The stored form: plain text as is, else 0x01/0x02 parts. */
	std::string to_serialized() const;

	/** The display text (translated and cached). */
	const std::string& str() const;
	const char* c_str() const { return str().c_str(); }
	/** All parts' texts joined, untranslated and without markers. */
	std::string base_str() const;
	/** The internal text. */
	const std::string& value() const { return value_; }
	bool translatable() const { return translatable_; }
	bool empty() const { return value_.empty(); }
	/** Forgets the cached display text (the language changed). */
	void reset_translation() const { clear_translation(); }

	translatable_string& operator+=(const translatable_string& other);
	translatable_string& operator+=(const std::string& plain);
	translatable_string& operator+=(const char* plain);

	translatable_string operator+(const translatable_string& other) const;
	translatable_string operator+(const std::string& plain) const;
	translatable_string operator+(const char* plain) const;

	bool operator==(const translatable_string& other) const;
	bool operator==(const std::string& plain) const;
	bool operator==(const char* plain) const;
	bool operator!=(const translatable_string& other) const { return !(*this == other); }
	bool operator!=(const std::string& plain) const { return !(*this == plain); }
	bool operator!=(const char* plain) const { return !(*this == plain); }

private:
	/** A copy of a cached display text; none when it is empty. */
	static std::unique_ptr<std::string> copy_translation(const std::string& cached);

	void clear_translation() const
	{
		if(translated_value_) {
			translated_value_->clear();
		}
	}

	std::string value_;
	// Made by the first str() of a translatable value: plain values, most of
	// every tree, never need one. Once made it is kept (emptied, not freed), so
	// that a reference from str() stays as valid as the value itself.
	mutable std::unique_ptr<std::string> translated_value_;
	bool translatable_ = false;
	bool last_untranslatable_ = false;
};

std::ostream& operator<<(std::ostream& os, const translatable_string& s);

// The text-domain registry: process-wide, shared by every thread, never shrinks.
// Ids are given from 0 in order of first use and fit in two bytes.

/** Maximum number of registered domain names. */
constexpr std::size_t max_textdomains = 65536;
/** Longest domain name the registry takes; names come from peers, so the registry's memory is bounded. */
constexpr std::size_t max_textdomain_length = 255;

/**
 * The id of @a name, registering it when new; -1 when the registry is full or
 * the name is longer than max_textdomain_length. Thread-safe.
 */
long textdomain_id(const std::string& name);
/** The name of a registered id into @a name; false when the id is not registered. Thread-safe. */
bool textdomain_name(std::size_t id, std::string& name);
/** How many names are registered. Thread-safe. */
std::size_t textdomain_count();

/** Binds a gettext domain to its catalogue directory with codeset UTF-8, logging the binding. */
void bind_textdomain(const char* domain, const char* directory);
