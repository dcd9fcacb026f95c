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
#include <cstdint>
#include <iosfwd>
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

	translatable_string(const translatable_string& other) : value_(other.value_), bits_(other.bits_ & flag_mask)
	{
		if(const std::string* cached = other.cache(); cached != nullptr && !cached->empty()) {
			set_cache(new std::string(*cached));
		}
	}
	/** Leaves @a other an empty plain value. */
	translatable_string(translatable_string&& other) noexcept : value_(std::move(other.value_)), bits_(other.bits_)
	{
		other.value_.clear();
		other.bits_ = 0;
	}
	~translatable_string() { delete cache(); }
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
	bool translatable() const { return (bits_ & translatable_flag) != 0; }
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
	static constexpr std::uintptr_t translatable_flag = 1;
	static constexpr std::uintptr_t last_untranslatable_flag = 2; ///< the value ends in an open plain part
	static constexpr std::uintptr_t flag_mask = 3;

	bool last_untranslatable() const { return (bits_ & last_untranslatable_flag) != 0; }
	void set_flag(std::uintptr_t flag, bool on) { bits_ = on ? bits_ | flag : bits_ & ~flag; }
	/** Both flags as @a bits has them; the display text stays. */
	void set_flags(std::uintptr_t bits) { bits_ = (bits_ & ~flag_mask) | (bits & flag_mask); }
	std::string* cache() const { return reinterpret_cast<std::string*>(bits_ & ~flag_mask); }
	void set_cache(std::string* cached) const { bits_ = reinterpret_cast<std::uintptr_t>(cached) | (bits_ & flag_mask); }

	void clear_translation() const
	{
		if(std::string* cached = cache()) {
			cached->clear();
		}
	}

	std::string value_;
	// The display text, made by the first str() of a translatable value (plain
	// values, most of every tree, never need one), owned here, with the two
	// flags in its pointer's low bits (a std::string is aligned to at least 4):
	// a value takes 40 bytes instead of 48. Once made it is kept (emptied, not
	// freed), so that a reference from str() stays as valid as the value itself.
	mutable std::uintptr_t bits_ = 0;
	static_assert(alignof(std::string) >= 4, "the flags need the two low bits of a std::string pointer");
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
