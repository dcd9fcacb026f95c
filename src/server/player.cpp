#include "server/player.hpp"

#include "server/simple_kvl.hpp"

player::player(const std::string& name, simple_kvl::node& user_node, int max_messages, int messages_time_period)
	: name_(name)
	, user_node_(&user_node)
	, flood_start_(0)
	, flood_count_(0)
	, max_messages_(max_messages)
	, messages_time_period_(messages_time_period)
{
	user_node_->set_attr_dup("name", name_.c_str());
	mark_available();
}

flood_verdict player::check_flood(std::time_t now)
{
	// A window that has run out (or none yet) starts again with this message,
	// so a user who was refused may talk again once the period is over.
	if(flood_start_ == 0 || now - flood_start_ > messages_time_period_) {
		flood_start_ = now;
		flood_count_ = 0;
		return flood_verdict::allowed;
	}
	if(flood_count_ < INT32_MAX) {
		++flood_count_;
	}
	if(max_messages_ <= 0 || flood_count_ < max_messages_) {
		return flood_verdict::allowed;
	}
	return flood_count_ == max_messages_ ? flood_verdict::refused : flood_verdict::refused_quiet;
}

void player::mark_available(int game_id, const std::string& location)
{
	user_node_->set_attr("available", game_id == 0 ? "yes" : "no");
	user_node_->set_attr_dup("game_id", std::to_string(game_id).c_str());
	user_node_->set_attr_dup("location", location.c_str());
}
