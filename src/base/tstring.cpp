/*
 * Stores text as plain bytes or as a run of marked parts, and turns it into display text on
 * demand. Domain names become small ids through a process-wide registry under a shared mutex; a
 * translatable value carries such an id, and the walker turns it back into a name. str, base_str
 * and the conversions to and from the stored form loop over the walker, apart from a shortcut in
 * from_serialized. An edit has to keep two things in step with the bytes: the flags, which tell
 * whether the value has parts and whether it ends in a plain one, and the cached display text,
 * which must be emptied.
 */
#include "base/tstring.hpp"

#include <libintl.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>
#include <deque>
#include <mutex>
#include <ostream>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

#include "base/gettext.hpp"
#include "base/log.hpp"

namespace {

// Shared with the network worker threads, which build values while reading KVL.
struct textdomain_registry
{
	std::shared_mutex mutex;
	std::deque<std::string> names; // a deque: names never move once added
	// The inverse of names: the id is the index into names. Both grow together under the exclusive
	// lock and nothing is removed, so an id once given stays valid for the run.
	std::unordered_map<std::string, std::size_t> ids;
};

textdomain_registry& registry()
{
	// Made on first use, so values built by static initializers elsewhere find a working registry;
	// the language makes this first construction thread-safe.
	static textdomain_registry r;
	return r;
}

inline bool is_marker(char c)
{
	return c == translatable_string::TRANSLATABLE_PART || c == translatable_string::UNTRANSLATABLE_PART
		|| c == translatable_string::ID_TRANSLATABLE_PART;
}

/** The first part marker at or after @a from, or the length. Values are scanned whole, so this is on the readers' path. */
std::size_t find_marker(const std::string& s, std::size_t from)
{
	const char* const data = s.data();
	const std::size_t size = s.size();
	std::size_t i = from;
#if defined(__SSE2__)
	// The markers are bytes 1, 2 and 4: find the bytes up to 4, sixteen at a time.
	const __m128i four = _mm_set1_epi8(4);
	for(; i + 16 <= size; i += 16) {
		const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
		// The unsigned minimum with 4 equals the byte itself just when the byte is at most 4, so
		// bit n of the mask stands for data[i + n].
		unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, four), v)));
		while(mask != 0) {
			const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
			// Bytes 0 and 3 also pass the test above but open no part, so each hit is checked
			// again; clearing the lowest set bit then moves on to the next hit.
			if(is_marker(data[at])) {
				return at;
			}
			mask &= mask - 1;
		}
	}
#endif
	// Handles the last bytes, fewer than sixteen, or the whole range where SSE2 is not available.
	for(; i < size; ++i) {
		if(is_marker(data[i])) {
			return i;
		}
	}
	return size;
}

// A domain name comes from data files and network peers; gettext turns it into
// a catalogue file name, so a name with a path separator must never reach it
// (and the empty name names no catalogue).
bool safe_textdomain(const std::string& domain)
{
	return !domain.empty() && domain.find('/') == std::string::npos && domain.find('\\') == std::string::npos;
}

// Drops everything up to the last '^', so "noun^Attack" gives "Attack". The result points into
// msgid and lives no longer than it.
const char* strip_context(const char* msgid)
{
	const char* caret = std::strrchr(msgid, '^');
	return caret == nullptr ? msgid : caret + 1;
}

} // namespace

// Known names need only the shared lock, so readers do not block each other. A new name takes the
// exclusive lock and is looked up again, because another thread may have registered it between the
// two locks; without the second lookup one name could get two ids.
long textdomain_id(const std::string& name)
{
	if(name.size() > max_textdomain_length) {
		return -1;
	}
	textdomain_registry& r = registry();
	{
		std::shared_lock<std::shared_mutex> lock(r.mutex);
		const auto it = r.ids.find(name);
		if(it != r.ids.end()) {
			return static_cast<long>(it->second);
		}
	}
	std::unique_lock<std::shared_mutex> lock(r.mutex);
	const auto it = r.ids.find(name);
	if(it != r.ids.end()) {
		return static_cast<long>(it->second);
	}
	// Keeps the highest id at 65535, the largest that the two id bytes of a part can hold.
	if(r.names.size() >= max_textdomains) {
		return -1;
	}
	const std::size_t id = r.names.size();
	r.names.push_back(name);
	r.ids.emplace(name, id);
	return static_cast<long>(id);
}

namespace {

/**
 * textdomain_id with a per-thread memory of the last name: readers look up one
 * domain for value after value, and ids never change during a run. The memory
 * is trivially destructible, so values made while the thread ends still work.
 */
long cached_textdomain_id(std::string_view name)
{
	struct last_domain
	{
		long id;
		std::size_t size;
		char name[max_textdomain_length];
	};
	static thread_local last_domain last{-1, 0, {}};
	// The id starts at -1, so the empty remembered name does not match a lookup of "" before
	// anything was stored. Refused names are not remembered and go to the registry again each
	// time.
	if(last.id >= 0 && name.size() == last.size && std::memcmp(name.data(), last.name, name.size()) == 0) {
		return last.id;
	}
	const long id = textdomain_id(std::string(name));
	if(id >= 0) {
		// A name the registry took is at most max_textdomain_length bytes long.
		std::memcpy(last.name, name.data(), name.size());
		last.size = name.size();
		last.id = id;
	}
	return id;
}

} // namespace

bool textdomain_name(std::size_t id, std::string& name)
{
	textdomain_registry& r = registry();
	std::shared_lock<std::shared_mutex> lock(r.mutex);
	if(id >= r.names.size()) {
		return false;
	}
	// Copied while the lock is held, so the caller keeps no reference into the registry.
	name = r.names[id];
	return true;
}

std::size_t textdomain_count()
{
	textdomain_registry& r = registry();
	std::shared_lock<std::shared_mutex> lock(r.mutex);
	return r.names.size();
}

void bind_textdomain(const char* domain, const char* directory)
{
	INF_LOG(lg::log_domain_config) << "Binding textdomain " << domain << " to path " << directory << "\n";
	bindtextdomain(domain, directory);
	bind_textdomain_codeset(domain, "UTF-8");
}

// Keeps a reference to the text of s, so s must outlive the walker and stay unchanged during the
// walk. A plain value is not parsed: it is a single part from 0 to its end, even if its bytes look
// like markers, and an empty one is at its end at once.
translatable_string::walker::walker(const translatable_string& s)
	: value_(s.value_)
	, begin_(0)
	, end_(s.value_.size())
	, translatable_(false)
{
	if(s.translatable()) {
		update();
	}
}

// Expects begin_ on a marker byte and leaves begin_ and end_ around the text of that part, past
// the marker and any domain. next() relies on end_ being the following marker or the end of the
// value.
void translatable_string::walker::update()
{
	const std::size_t size = value_.size();
	if(begin_ >= size) {
		return;
	}
	bool valid = false;
	switch(value_[begin_]) {
	case UNTRANSLATABLE_PART:
		end_ = find_marker(value_, begin_ + 1);
		if(begin_ + 1 < end_) {
			translatable_ = false;
			textdomain_.clear();
			++begin_;
			valid = true;
		}
		break;
	case ID_TRANSLATABLE_PART:
		// The marker and two id bytes must be followed by at least one byte of text.
		if(begin_ + 3 < size) {
			// The two id bytes are not searched for markers.
			end_ = find_marker(value_, begin_ + 3);
			// Low byte first: bytes 44 and 1 give 44 + 256 = 300. The casts keep bytes from 0x80
			// up from turning negative where char is signed.
			const std::size_t id = static_cast<unsigned char>(value_[begin_ + 1])
				+ 256u * static_cast<unsigned char>(value_[begin_ + 2]);
			if(textdomain_name(id, textdomain_)) {
				translatable_ = true;
				begin_ += 3;
				valid = true;
			}
		}
		break;
	case TRANSLATABLE_PART: {
		const std::size_t p = value_.find(TEXTDOMAIN_SEPARATOR, begin_ + 1);
		if(p != std::string::npos && p + 1 < size) {
			end_ = find_marker(value_, p + 1);
			textdomain_ = value_.substr(begin_ + 1, p - begin_ - 1);
			translatable_ = true;
			begin_ = p + 1;
			valid = true;
		}
		break;
	}
	default:
		end_ = size;
		translatable_ = false;
		textdomain_.clear();
		valid = true;
		break;
	}
	// A malformed part ends the walk: with both offsets at the end eos() is true, so callers keep
	// the parts already read and cannot loop on the bad one.
	if(!valid) {
		ERR_LOG(lg::log_domain_config) << "Error: invalid string: " << value_ << "\n";
		begin_ = size;
		end_ = size;
	}
}

translatable_string::translatable_string(const std::string& plain) : value_(plain)
{
}


translatable_string& translatable_string::operator=(const translatable_string& other)
{
	if(this != &other) {
		value_ = other.value_;
		const std::string* cached = other.cache();
		if(cached != nullptr && !cached->empty()) {
			// Reuses the string object already owned, since references handed out by str() point
			// at it; a new one is made only when there is none.
			if(std::string* mine = cache()) {
				*mine = *cached;
			} else {
				set_cache(new std::string(*cached));
			}
		} else {
			clear_translation();
		}
		set_flags(other.bits_);
	}
	return *this;
}

translatable_string& translatable_string::operator=(translatable_string&& other) noexcept
{
	if(this != &other) {
		value_ = std::move(other.value_);
		std::string* mine = cache();
		std::string* theirs = other.cache();
		// Without a cache of its own this value takes over the other's pointer, and the other must
		// drop it or both would delete it. With one, only the contents are swapped, so references
		// from str() still point at a live string.
		if(mine == nullptr) {
			set_cache(theirs);
			other.set_cache(nullptr);
		} else if(theirs != nullptr) {
			mine->swap(*theirs);
			theirs->clear();
		} else {
			mine->clear();
		}
		set_flags(other.bits_);
	}
	return *this;
}

translatable_string::translatable_string(const char* plain) : value_(plain)
{
}


translatable_string::translatable_string(const std::string& msgid, const std::string& textdomain)
{
	// An empty message id would make a part without text, which no reader accepts.
	if(msgid.empty()) {
		return;
	}
	const long id = cached_textdomain_id(textdomain);
	if(id < 0) {
		ERR_LOG(lg::log_domain_config) << "text domain refused (too many or too long), keeping '" << msgid
										<< "' untranslated\n";
		value_ = msgid;
		return;
	}
	value_.reserve(msgid.size() + 3);
	value_ += ID_TRANSLATABLE_PART;
	// Low byte first, as the walker reads it: id 300 is written as 44 and 1.
	value_ += static_cast<char>(id & 0xff);
	value_ += static_cast<char>((id >> 8) & 0xff);
	value_ += msgid;
	set_flag(translatable_flag, true);
	set_flag(last_untranslatable_flag, false);
}

translatable_string& translatable_string::operator=(const std::string& plain)
{
	value_ = plain;
	clear_translation();
	set_flag(translatable_flag, false);
	set_flag(last_untranslatable_flag, false);
	return *this;
}

translatable_string& translatable_string::operator=(const char* plain)
{
	value_ = plain;
	clear_translation();
	set_flag(translatable_flag, false);
	set_flag(last_untranslatable_flag, false);
	return *this;
}

translatable_string translatable_string::from_serialized(const std::string& serialized)
{
	// A leading id marker counts as plain text here, because ids from another run mean nothing in
	// this one.
	if(serialized.empty()
		|| (serialized[0] != TRANSLATABLE_PART && serialized[0] != UNTRANSLATABLE_PART)) {
		return translatable_string(serialized);
	}
	// The usual stored value is one part to translate: build it in one go.
	if(serialized[0] == TRANSLATABLE_PART) {
		const std::size_t sep = serialized.find(TEXTDOMAIN_SEPARATOR, 1);
		// The shortcut needs some text after the separator and no further marker. A refused domain
		// falls through to the walk below, where the constructor logs it and keeps the text
		// untranslated.
		if(sep != std::string::npos && sep + 1 < serialized.size()
			&& find_marker(serialized, sep + 1) == serialized.size()) {
			const std::string_view domain(serialized.data() + 1, sep - 1);
			const long id = cached_textdomain_id(domain);
			if(id >= 0) {
				translatable_string res;
				const char head[3] = {ID_TRANSLATABLE_PART, static_cast<char>(id & 0xff), static_cast<char>((id >> 8) & 0xff)};
				res.value_.reserve(serialized.size() - sep + 2);
				res.value_.append(head, sizeof head);
				res.value_.append(serialized, sep + 1, std::string::npos);
				res.set_flag(translatable_flag, true);
				return res;
			}
		}
	}
	// A temporary that only lets the walker parse the stored bytes. Its last_untranslatable_flag
	// is not set, so it must not be joined to another value itself.
	translatable_string stored;
	stored.value_ = serialized;
	stored.set_flag(translatable_flag,
		!serialized.empty() && (serialized[0] == TRANSLATABLE_PART || serialized[0] == UNTRANSLATABLE_PART));

	translatable_string res;
	for(walker w(stored); !w.eos(); w.next()) {
		if(w.translatable()) {
			res += translatable_string(w.text(), w.textdomain());
		} else {
			res += w.text();
		}
	}
	return res;
}

// Rebuilds the value part by part with domain names in place of ids and lets operator+= place the
// plain markers. A plain value is one part added to an empty result, so it comes out unchanged.
std::string translatable_string::to_serialized() const
{
	translatable_string res;
	for(walker w(*this); !w.eos(); w.next()) {
		translatable_string part;
		if(w.translatable()) {
			part.value_ = TRANSLATABLE_PART + w.textdomain() + TEXTDOMAIN_SEPARATOR + w.text();
			part.set_flag(translatable_flag, true);
		} else {
			part.value_ = w.text();
		}
		res += part;
	}
	return res.value_;
}

const std::string& translatable_string::str() const
{
	if(!translatable()) {
		return value_;
	}
	// An empty cache means not translated yet, which is how clear_translation asks for a new text.
	if(std::string* cached = cache(); cached != nullptr && !cached->empty()) {
		return *cached;
	}
	std::string res;
	for(walker w(*this); !w.eos(); w.next()) {
		const std::string part = w.text();
		if(!w.translatable()) {
			res += part;
		} else if(safe_textdomain(w.textdomain())) {
			// A domain that could not be a catalogue name skips gettext and shows its message id
			// without the context prefix.
			res += dsgettext(w.textdomain().c_str(), part.c_str());
		} else {
			res += strip_context(part.c_str());
		}
	}
	std::string* cached = cache();
	if(cached != nullptr) {
		*cached = std::move(res);
	} else {
		cached = new std::string(std::move(res));
		set_cache(cached);
	}
	return *cached;
}

std::string translatable_string::base_str() const
{
	if(!translatable()) {
		return value_;
	}
	std::string res;
	for(walker w(*this); !w.eos(); w.next()) {
		res.append(value_, w.begin(), w.end() - w.begin());
	}
	return res;
}

translatable_string& translatable_string::operator+=(const std::string& plain)
{
	if(plain.empty()) {
		return *this;
	}
	if(value_.empty()) {
		return *this = plain;
	}
	if(!translatable()) {
		value_ += plain;
		return *this;
	}
	// The marker is written only when the value does not already end in a plain part: adding "a"
	// and then "b" after a translated part gives one part 0x02 "ab", not two.
	if(!last_untranslatable()) {
		value_ += UNTRANSLATABLE_PART;
		set_flag(last_untranslatable_flag, true);
	}
	value_ += plain;
	clear_translation();
	return *this;
}

translatable_string& translatable_string::operator+=(const char* plain)
{
	return *this += std::string(plain);
}

// Joins the internal texts, so the added parts stay translatable. Plain plus plain remains plain
// and gets no markers; as soon as either side has parts, the result has them too.
translatable_string& translatable_string::operator+=(const translatable_string& other)
{
	if(other.value_.empty()) {
		return *this;
	}
	if(value_.empty()) {
		return *this = other;
	}
	if(translatable()) {
		clear_translation();
	} else {
		if(!other.translatable()) {
			value_ += other.value_;
			return *this;
		}
		// The plain text so far becomes the first part, which needs its own marker now that the
		// value is read as parts.
		value_.insert(value_.begin(), UNTRANSLATABLE_PART);
		set_flag(translatable_flag, true);
		set_flag(last_untranslatable_flag, true);
	}
	if(other.translatable()) {
		// Both sides meet in plain text: the other's marker is dropped so that the two pieces form
		// one part. Ending in "a" and adding 0x02 "b" gives "ab" under the first marker.
		if(last_untranslatable() && other.value_[0] == UNTRANSLATABLE_PART) {
			value_.append(other.value_, 1, std::string::npos);
		} else {
			value_ += other.value_;
		}
		set_flag(last_untranslatable_flag, other.last_untranslatable());
	} else {
		if(!last_untranslatable()) {
			value_ += UNTRANSLATABLE_PART;
			set_flag(last_untranslatable_flag, true);
		}
		value_ += other.value_;
	}
	return *this;
}

translatable_string translatable_string::operator+(const translatable_string& other) const
{
	translatable_string res(*this);
	res += other;
	return res;
}

translatable_string translatable_string::operator+(const std::string& plain) const
{
	translatable_string res(*this);
	res += plain;
	return res;
}

translatable_string translatable_string::operator+(const char* plain) const
{
	translatable_string res(*this);
	res += plain;
	return res;
}

// Compares the internal form, not the display text. The flag counts as well, since plain text may
// hold the same bytes as a value with parts.
bool translatable_string::operator==(const translatable_string& other) const
{
	return translatable() == other.translatable() && value_ == other.value_;
}

bool translatable_string::operator==(const std::string& plain) const
{
	return !translatable() && value_ == plain;
}

bool translatable_string::operator==(const char* plain) const
{
	return !translatable() && value_ == plain;
}

std::ostream& operator<<(std::ostream& os, const translatable_string& s)
{
	return os << s.str();
}
