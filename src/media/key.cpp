#include "media/key.hpp"

CKey::CKey() : key_list_(nullptr), key_count_(0), is_enabled_(true)
{
	// SDL's live array: it changes with every pump, not only at construction.
	key_list_ = SDL_GetKeyState(&key_count_);
}

bool CKey::operator[](int k) const
{
	if(key_list_ == nullptr || k < 0 || k >= key_count_) {
		return false;
	}
	return (k == SDLK_ESCAPE || is_enabled_) && key_list_[k] != 0;
}
