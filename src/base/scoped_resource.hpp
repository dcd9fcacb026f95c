#pragma once

// Owning holders whose destructor releases a held value that is not null.

#include <cstdio>

namespace util {

/** Holds a resource and applies @a ReleasePolicy to it on destruction. Not copyable. */
template<typename T, typename ReleasePolicy>
class scoped_resource
{
public:
	using resource_type = T;
	using release_type = ReleasePolicy;

	explicit scoped_resource(resource_type res = resource_type()) : resource_(res) {}
	~scoped_resource() { release(); }
	scoped_resource(const scoped_resource&) = delete;
	scoped_resource& operator=(const scoped_resource&) = delete;

	/** Releases the held value and takes @a res. */
	void assign(resource_type res)
	{
		release();
		resource_ = res;
	}
	/** Gives up ownership without releasing. */
	resource_type release_ownership()
	{
		resource_type r = resource_;
		resource_ = resource_type();
		return r;
	}
	resource_type get() const { return resource_; }
	operator resource_type() const { return resource_; }
	resource_type operator->() const { return resource_; }

private:
	void release()
	{
		if(resource_ != resource_type()) {
			release_type()(resource_);
		}
	}

	resource_type resource_;
};

/** Deletes the object and nulls the pointer. */
struct delete_item
{
	template<typename T>
	void operator()(T*& p) const
	{
		delete p;
		p = nullptr;
	}
};

/** Closes a standard file handle. */
struct close_FILE
{
	void operator()(std::FILE* f) const
	{
		if(f != nullptr) {
			std::fclose(f);
		}
	}
};

/** Owns one object allocated with new. */
template<typename T>
class scoped_ptr : public scoped_resource<T*, delete_item>
{
public:
	explicit scoped_ptr(T* p = nullptr) : scoped_resource<T*, delete_item>(p) {}
};

} // namespace util
