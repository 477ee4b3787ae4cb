/*
 * Keeps WebKit reply objects, each with its JavaScript context, in a map keyed by increasing
 * numbers. hold takes references, and answer returns a string value and releases them. drop_all,
 * also run by the destructor, releases the rest unanswered.
 */
#include "framework/gtk/page_replies.hpp"

namespace orlavo::framework::gtk {

PendingReplies::~PendingReplies() { drop_all(); }

std::uint64_t PendingReplies::hold(WebKitScriptMessageReply* reply, JSCContext* context) {
    std::uint64_t id = next_id_++;
    replies_.emplace(id, Held{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))});
    return id;
}

bool PendingReplies::answer(std::uint64_t id, const std::string& text) {
    auto it = replies_.find(id);
    if (it == replies_.end()) return false;
    // The entry is copied and erased before replying, so the same id cannot be answered twice.
    Held held = it->second;
    replies_.erase(it);
    JSCValue* value = jsc_value_new_string(held.context, text.c_str());
    webkit_script_message_reply_return_value(held.reply, value);
    g_object_unref(value);
    release(held);
    return true;
}

void PendingReplies::drop_all() {
    // Moving the map out empties replies_ before any release runs.
    auto replies = std::move(replies_);
    replies_.clear();
    for (auto& [id, held] : replies) release(held);
}

void PendingReplies::release(Held& held) {
    webkit_script_message_reply_unref(held.reply);
    g_object_unref(held.context);
}

}  // namespace orlavo::framework::gtk
