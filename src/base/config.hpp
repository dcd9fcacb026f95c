#pragma once

// config: the one data node of the whole system. Attributes (key -> value,
// sorted by key) and children filed under tags, with the document order of all
// children kept beside them.
//
// References to children, attribute values and child lists stay valid until
// that child, attribute or tag is removed; positions in child lists and in the
// ordered list are invalidated by any addition or removal of children.
// A tree is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/message_error.hpp"
#include "base/node_pool.hpp"
#include "base/tstring.hpp"

class config
{
public:
	/** Bad insertion index, a difference that does not fit, and every KVL parse error. */
	struct error : message_error
	{
		explicit error(const std::string& msg) : message_error(msg) {}
	};

	/** Deepest nesting level the KVL readers and writers accept (the root is level 0). */
	static constexpr unsigned max_nesting_level = 1000;

	/**
	 * The attributes: a map from key to value in key order. A sorted array of
	 * pointers to entries, so that appending in key order (what readers and
	 * copies do) costs one comparison, lookups are a binary search, and entries
	 * never move while others come and go. The entries live in a few blocks
	 * owned by the map (one block for a copied map), so a node's attributes take
	 * a handful of allocations and lie together; swapping or moving maps, also
	 * between trees and threads, hands the blocks over with them.
	 */
	class string_map
	{
	public:
		using key_type = std::string;
		using mapped_type = translatable_string;
		using value_type = std::pair<const std::string, translatable_string>;
		using size_type = std::size_t;
		using difference_type = std::ptrdiff_t;

	private:
		using slot = value_type* const*;

	public:
		template<typename Value>
		class basic_iterator
		{
		public:
			using value_type = Value;
			using difference_type = std::ptrdiff_t;
			using iterator_category = std::random_access_iterator_tag;
			using reference = Value&;
			using pointer = Value*;

			basic_iterator() = default;
			explicit basic_iterator(slot it) : i_(it) {}
			/** A position may always be read through as const. */
			template<typename Other, typename = std::enable_if_t<std::is_const_v<Value> && !std::is_const_v<Other>>>
			basic_iterator(const basic_iterator<Other>& o) : i_(o.base())
			{
			}

			reference operator*() const { return **i_; }
			pointer operator->() const { return *i_; }
			reference operator[](difference_type n) const { return *i_[n]; }
			basic_iterator& operator++()
			{
				++i_;
				return *this;
			}
			basic_iterator operator++(int)
			{
				basic_iterator t = *this;
				++i_;
				return t;
			}
			basic_iterator& operator--()
			{
				--i_;
				return *this;
			}
			basic_iterator operator--(int)
			{
				basic_iterator t = *this;
				--i_;
				return t;
			}
			basic_iterator& operator+=(difference_type n)
			{
				i_ += n;
				return *this;
			}
			basic_iterator& operator-=(difference_type n)
			{
				i_ -= n;
				return *this;
			}
			basic_iterator operator+(difference_type n) const { return basic_iterator(i_ + n); }
			basic_iterator operator-(difference_type n) const { return basic_iterator(i_ - n); }
			difference_type operator-(const basic_iterator& o) const { return i_ - o.i_; }
			bool operator==(const basic_iterator& o) const { return i_ == o.i_; }
			bool operator!=(const basic_iterator& o) const { return i_ != o.i_; }
			bool operator<(const basic_iterator& o) const { return i_ < o.i_; }
			bool operator>(const basic_iterator& o) const { return i_ > o.i_; }
			bool operator<=(const basic_iterator& o) const { return i_ <= o.i_; }
			bool operator>=(const basic_iterator& o) const { return i_ >= o.i_; }

			slot base() const { return i_; }

		private:
			slot i_ = nullptr;
		};
		using iterator = basic_iterator<value_type>;
		using const_iterator = basic_iterator<const value_type>;

		string_map() = default;
		string_map(const string_map& o);
		string_map(string_map&& o) noexcept
			: slots_(o.slots_)
			, size_(o.size_)
			, capacity_(o.capacity_)
			, holes_(o.holes_)
		{
			o.slots_ = nullptr;
			o.size_ = 0;
			o.capacity_ = 0;
			o.holes_ = nullptr;
		}
		string_map& operator=(const string_map& o);
		string_map& operator=(string_map&& o) noexcept;
		~string_map() { clear(); }

		iterator begin() { return iterator(slots_); }
		iterator end() { return iterator(slots_ + size_); }
		const_iterator begin() const { return const_iterator(slots_); }
		const_iterator end() const { return const_iterator(slots_ + size_); }
		const_iterator cbegin() const { return begin(); }
		const_iterator cend() const { return end(); }
		size_type size() const { return size_; }
		bool empty() const { return size_ == 0; }

		iterator find(std::string_view key) { return iterator(find_slot(key)); }
		const_iterator find(std::string_view key) const { return const_iterator(find_slot(key)); }
		size_type count(std::string_view key) const { return find_slot(key) == slots_ + size_ ? 0 : 1; }
		iterator lower_bound(std::string_view key) { return iterator(lower_slot(key)); }
		const_iterator lower_bound(std::string_view key) const { return const_iterator(lower_slot(key)); }

		/** The entry of @a key, made with an empty value when absent; second tells whether it was made. */
		std::pair<iterator, bool> try_emplace(std::string_view key);
		/** The same, a new entry holding the plain text @a plain. */
		std::pair<iterator, bool> try_emplace(std::string_view key, std::string_view plain);
		/** A copy of @a v unless its key is present. */
		std::pair<iterator, bool> insert(const value_type& v);
		/**
		 * For readers whose keys may come in any order and repeat: a new entry
		 * at the end, out of order, until restore_order. Meanwhile only
		 * append_unordered, restore_order, size, clear and destruction may be used.
		 */
		iterator append_unordered(std::string_view key);
		iterator append_unordered(std::string_view key, std::string_view plain);
		/** Which entry of a repeated key restore_order keeps. */
		enum class repeated_key
		{
			first_wins,
			last_wins
		};
		/**
		 * Puts the entries past the first @a sorted (which are in order, keys
		 * unique) in order, keeping one entry of each key: the earliest or the
		 * latest added. One sort, whatever order the keys came in.
		 */
		void restore_order(size_type sorted, repeated_key keep) noexcept;
		iterator erase(const_iterator pos);
		size_type erase(std::string_view key);
		void clear() noexcept;
		void swap(string_map& o) noexcept
		{
			std::swap(slots_, o.slots_);
			std::swap(size_, o.size_);
			std::swap(capacity_, o.capacity_);
			std::swap(holes_, o.holes_);
		}
		/** Room for @a n entries without further allocation (a hint; never shrinks). */
		void reserve(size_type n);

		bool operator==(const string_map& o) const;
		bool operator!=(const string_map& o) const { return !(*this == o); }

	private:
		struct block;

		slot lower_slot(std::string_view key) const;
		slot find_slot(std::string_view key) const;
		block* newest() const;
		void grow(size_type capacity);
		/** Makes an entry at slot @a at (which keeps the order) with @a make(storage). */
		template<typename Make>
		iterator place(size_type at, const Make& make);
		/** place at the end, with the common case inline. */
		template<typename Make>
		iterator append(const Make& make);
		/** The entry of @a key, made with @a make when there is none; true when made. */
		template<typename Make>
		std::pair<iterator, bool> emplace_made(std::string_view key, const Make& make);
		/** Destroys @a v, whose slot is gone, and keeps its storage for reuse. */
		void release(value_type* v) noexcept;

		value_type** slots_ = nullptr; ///< in the newest block, which follows the older ones' chain
		std::uint32_t size_ = 0;
		std::uint32_t capacity_ = 0; ///< slots of the newest block = entries of all blocks
		void* holes_ = nullptr; ///< storage of erased entries, reused first
	};
	using child_list = std::vector<config*>;
	using child_map = std::map<std::string, child_list, std::less<>,
		node_pool_allocator<std::pair<const std::string, child_list>>>;

	using child_iterator = child_list::iterator;
	using const_child_iterator = child_list::const_iterator;
	using child_itors = std::pair<child_iterator, child_iterator>;
	using const_child_itors = std::pair<const_child_iterator, const_child_iterator>;

	/** One entry of the document order: the tag's map entry and the index within its list. */
	struct child_pos
	{
		child_pos(child_map::iterator p, std::size_t i) : pos(p), index(i) {}
		child_map::iterator pos;
		std::size_t index;
	};

	/** What an ordered position yields: the tag (the map's key) and the child. */
	template<typename Config>
	struct any_child
	{
		const std::string& key;
		Config& cfg;
	};

	/** A position in the ordered child list. */
	template<typename Config, typename Base>
	class basic_all_children_iterator
	{
	public:
		using value_type = any_child<Config>;
		using difference_type = std::ptrdiff_t;
		using iterator_category = std::forward_iterator_tag;
		using reference = value_type;

		/** Holder for operator->: owns a copy of the pair. */
		struct arrow_helper
		{
			value_type data;
			const value_type* operator->() const { return &data; }
		};
		using pointer = arrow_helper;

		basic_all_children_iterator() = default;
		explicit basic_all_children_iterator(Base it) : i_(it) {}

		basic_all_children_iterator& operator++()
		{
			++i_;
			return *this;
		}
		basic_all_children_iterator operator++(int)
		{
			basic_all_children_iterator t = *this;
			++i_;
			return t;
		}
		value_type operator*() const { return value_type{i_->pos->first, *i_->pos->second[i_->index]}; }
		arrow_helper operator->() const { return arrow_helper{**this}; }

		const std::string& get_key() const { return i_->pos->first; }
		std::size_t get_index() const { return i_->index; }
		Config& get_child() const { return *i_->pos->second[i_->index]; }

		bool operator==(const basic_all_children_iterator& o) const { return i_ == o.i_; }
		bool operator!=(const basic_all_children_iterator& o) const { return i_ != o.i_; }

		Base base() const { return i_; }

	private:
		Base i_{};
	};

	/** The document order of the children (its blocks come from the node pools). */
	using ordered_list = std::vector<child_pos, node_pool_array_allocator<child_pos>>;
	using all_children_iterator = basic_all_children_iterator<config, ordered_list::iterator>;
	using const_all_children_iterator = basic_all_children_iterator<const config, ordered_list::const_iterator>;

	/** A begin/end pair for range-for over the document order. */
	template<typename It>
	struct range
	{
		It b, e;
		It begin() const { return b; }
		It end() const { return e; }
	};

	// Nodes come from the same pools as the map nodes (see node_pool.hpp).
	static void* operator new(std::size_t size);
	static void operator delete(void* p, std::size_t size) noexcept;

	config();
	/** A node holding ONE empty child with @a child_tag (not an empty node). */
	explicit config(const std::string& child_tag);
	config(const config& cfg);
	/** A copy of @a cfg without its children of the tags in @a skipped (the order of the rest kept). */
	config(const config& cfg, std::initializer_list<std::string_view> skipped);
	config(config&& cfg) noexcept;
	config& operator=(const config& cfg);
	config& operator=(config&& cfg) noexcept;
	~config();

	/** Exchanges the whole trees in constant time. */
	void swap(config& cfg) noexcept;
	/** Destroys every child, empties the attributes. */
	void clear();
	/** No attributes and no tag entries (a tag with an empty list counts). */
	bool empty() const;

	// Attributes

	/** The value under @a key, or the shared empty value. */
	const translatable_string& get_attribute(std::string_view key) const;
	const translatable_string& operator[](std::string_view key) const { return get_attribute(key); }
	/** The value under @a key, inserted empty first when absent. */
	translatable_string& operator[](std::string_view key);
	/** The attribute map, in key order. */
	const string_map& values() const { return values_; }
	/** Erases the attribute @a key when present (this node only). */
	void remove_attribute(std::string_view key);
	/** A new empty value under @a key, or null when the key is already present (the value is kept). */
	translatable_string* emplace_attribute(std::string_view key);
	/** The same, the new value holding the plain text @a plain (one construction instead of two steps). */
	translatable_string* emplace_attribute(std::string_view key, std::string_view plain);
	/**
	 * A hint for readers: room for @a n attributes in one block. Readers that
	 * build many siblings alike may pass the previous sibling's count.
	 */
	void reserve_attributes(std::size_t n) { values_.reserve(n); }

	/** Attributes in order while a node holds fewer; see read_attribute. */
	static constexpr std::size_t unordered_from = 32;
	/** What read_attribute's @a sorted holds while every key went in in order. */
	static constexpr std::size_t all_sorted = static_cast<std::size_t>(-1);
	/**
	 * How readers of documents from outside add an attribute, so that no order
	 * of keys costs them more than one sort: the entry of @a key (made empty,
	 * or holding @a plain) and whether it was made. A key that comes out of
	 * order into a node holding unordered_from or more attributes sets
	 * @a sorted to the count of those in order; from then on every key is
	 * appended out of order, a repeated one as a new entry, until
	 * restore_attribute_order(sorted, ...) sorts them in. Start with all_sorted.
	 */
	std::pair<translatable_string*, bool> read_attribute(std::string_view key, std::size_t& sorted);
	std::pair<translatable_string*, bool> read_attribute(std::string_view key, std::string_view plain,
		std::size_t& sorted);
	/** Ends what read_attribute began: the attributes in order again; @a sorted becomes all_sorted. */
	void restore_attribute_order(std::size_t& sorted, string_map::repeated_key keep) noexcept;

	/** Erases every attribute whose stored text is empty, here and below. */
	void remove_empty_attributes();
	/** Erases @a key here and in every descendant. */
	void erase_attribute_recursive(std::string_view key);
	/** Forgets the cached display texts here and below (the language changed). */
	void reset_translation() const;

	// Children

	const child_map& child_lists() const { return children_; }
	/** The children with @a tag, or a shared empty list. */
	const child_list& get_children(std::string_view tag) const;
	child_itors child_range(std::string_view tag);
	const_child_itors child_range(std::string_view tag) const;
	/** The first child with @a tag, or null. */
	config* child(std::string_view tag);
	const config* child(std::string_view tag) const;
	/** The first @a tag child whose untranslatable @a key equals the display text of @a value, or null. */
	config* find_child(std::string_view tag, std::string_view key, const translatable_string& value);
	const config* find_child(std::string_view tag, std::string_view key, const translatable_string& value) const;

	config& add_child(std::string_view tag);
	config& add_child(std::string_view tag, const config& cfg);
	/** Inserts a copy at @a index of the tag's list; throws error when @a index is beyond the count. */
	config& add_child_at(std::string_view tag, const config& cfg, std::size_t index);
	/** Destroys the @a index-th child with @a tag; a missing one is logged. */
	void remove_child(std::string_view tag, std::size_t index);
	/** Destroys the child at @a pos; returns the position that followed it (ordered_end when missing). */
	all_children_iterator erase(const all_children_iterator& pos);
	/** Destroys every child with @a tag and removes the tag's entry. */
	void clear_children(std::string_view tag);

	all_children_iterator ordered_begin() { return all_children_iterator(ordered_.begin()); }
	all_children_iterator ordered_end() { return all_children_iterator(ordered_.end()); }
	const_all_children_iterator ordered_begin() const { return const_all_children_iterator(ordered_.begin()); }
	const_all_children_iterator ordered_end() const { return const_all_children_iterator(ordered_.end()); }
	range<all_children_iterator> all_children() { return {ordered_begin(), ordered_end()}; }
	range<const_all_children_iterator> all_children() const { return {ordered_begin(), ordered_end()}; }
	/** Number of children of all tags. */
	std::size_t child_count() const { return ordered_.size(); }

	// Whole trees

	/** Copies every child of @a cfg (document order), then its attributes (overwriting). */
	void append(const config& cfg);
	/** Attributes overwrite; the k-th child of a tag merges with the other's k-th; surplus appended. */
	void merge_with(const config& cfg);
	/** Replaces two or more children with @a tag by one, the append of all of them, placed last. */
	void merge_children(std::string_view tag);

	bool operator==(const config& cfg) const;
	bool operator!=(const config& cfg) const { return !(*this == cfg); }
	/** The filter test of this node against @a filter. */
	bool matches(const config& filter) const;
	/** The 128-character checksum compared between machines. */
	std::string hash() const;

	/** The difference that turns @a cfg into this node. */
	config get_diff(const config& cfg) const;
	/** Adds the records of that difference to @a diff. */
	void get_diff(const config& cfg, config& diff) const;
	/** Applies a difference made by get_diff; throws error when it does not fit. */
	void apply_diff(const config& diff);

	/** The text of operator<<. */
	std::string debug() const;

private:
	child_map::iterator tag_entry(std::string_view tag);
	void remove_child_at(child_map::iterator tag, std::size_t index);
	void apply_insertions(const child_list& records);
	void apply_deletions(const child_list& records);
	void renumber_ordered();

	string_map values_;
	child_map children_;
	ordered_list ordered_;
};

inline void swap(config& a, config& b) noexcept
{
	a.swap(b);
}

/** Indented text for logs (not KVL: values are neither quoted nor escaped). */
std::ostream& operator<<(std::ostream& out, const config& cfg);
