/*
 * Answers requests that act on the shared composing context, from taking it over through keys,
 * commits and list updates to letting it go. A route function builds a short-lived Session, whose
 * method checks the request's fields and then works through the runtime's coordinator. Activate
 * and release call the coordinator directly; the others run their work inside owner_frame, which
 * collects the effects recorded on a surface into the reply. A token that does not own the context
 * gets an ignored reply, while a malformed request gets a refusal. Both travel back through
 * answered, which builds the final response.
 */
#include "desktop/ffi/session.h"

#include <memory>
#include <mutex>

#include "desktop/core/composing/coordinator.h"
#include "desktop/core/composing/intent_executor.h"
#include "desktop/core/composing/manager.h"
#include "desktop/core/keys/bindings.h"
#include "desktop/core/keys/intent.h"
#include "desktop/core/keys/tps_keyboard_rows.h"
#include "desktop/ffi/key_translation.h"
#include "desktop/ffi/routes.h"
#include "engine/common/log.h"

namespace palvo_macos_ffi::session {
namespace {

namespace shell = palvo::desktop_shell;
using palvo_desktop_core::ComposingKeyBindings;
using palvo_desktop_core::ComposingKeyIntent;
using palvo_desktop_core::ComposingSessionCoordinator;
using palvo_desktop_core::InputMode;
using palvo_desktop_core::IntentExecutor;
using palvo_desktop_core::KeyEventSnapshot;
using palvo_desktop_core::RecordingSurface;
using palvo_desktop_core::SettingsDocument;
using Kind = ComposingKeyIntent::Kind;
using runtime::Refusal;

constexpr std::string_view kTarget = "palvo_macos_ffi::session";

// The checks of one request, in order; the first failure decides the refusal.
struct Check {
  bool failed;
  std::string_view path;
};
// Every condition is evaluated while the list is being built, before the loop looks at the first
// one, so each must be valid to compute even when an earlier one fails. A key request with no
// event and token 0 is refused for "key.event", because that check stands first.
std::optional<Refusal> first_failed(std::initializer_list<Check> checks) {
  for (const Check& check : checks) {
    if (check.failed) return Refusal::missing(std::string(check.path));
  }
  return std::nullopt;
}

// An ignored reply is a successful answer, not a refusal: it goes back as a normal session message
// with this flag set.
shell::SessionReply ignored() {
  shell::SessionReply reply;
  reply.set_ignored(true);
  return reply;
}

// The common frame of an owner's request: the candidate source forgotten when the list is not on screen, the
// work on a fresh surface, the candidate anchors, and the composing state after the work. `work` answers
// whether the key or press was consumed.
template <class Work>
SessionAnswer owner_frame(ComposingSessionCoordinator& coordinator, std::uint64_t token,
                          const shell::PanelState& panel, Work&& work) {
  // The work is done inside the callback, so an empty result means no reply was built and the
  // ignored one is returned instead.
  auto served = coordinator.if_owner(token, [&](ComposingSessionCoordinator::Context& context) {
    // This has to come before the work, because key and represent decide what to do by asking
    // whether the candidates are open.
    if (!panel.is_list_on_screen()) context.candidates.clear();
    RecordingSurface surface(panel, context.candidates);
    IntentExecutor executor(context.manager, context.candidates);
    const bool handled = work(context, executor, surface);
    // The anchors are read after the work, so they describe the composition as the work left it,
    // and they are set before the effects are taken from the surface.
    surface.set_candidate_anchors(context.manager.candidate_anchor_utf16());
    SessionAnswer answer(shell::SessionReply{});
    shell::SessionReply& reply = answer.reply;
    reply.set_handled(handled);
    for (auto& effect : surface.take_effects()) *reply.add_effects() = std::move(effect);
    reply.set_is_composing(context.manager.is_composing());
    // The cells travel beside the message rather than in it; answered later moves them into the
    // final answer.
    answer.cell_lists = surface.take_cell_lists();
    return answer;
  });
  return served ? std::move(*served) : SessionAnswer(ignored());
}

bool is_tps(const SettingsDocument& document) { return document.choice<InputMode>() == InputMode::Tps; }

// The key bindings of a document, made once per document: a shared document never changes, and reading every
// chord slot of it again was a fifth of the desktop layer's own work on each key.
std::shared_ptr<const ComposingKeyBindings> bindings_of(const palvo_desktop_core::SharedSettingsDocument& document) {
  // The three statics form one cache entry shared by all callers, so the lock covers both the
  // comparison and the replacement.
  static std::mutex lock;
  // A weak pointer lets an old document be freed. Once it is gone, lock() gives null, which never
  // equals a live document, so a new document at a reused address cannot match the old entry.
  static std::weak_ptr<const SettingsDocument> made_for;
  static std::shared_ptr<const ComposingKeyBindings> made;
  std::lock_guard guard(lock);
  if (!made || made_for.lock() != document) {
    // The bindings are built before made_for is updated, so if building them throws, the old pair
    // still belongs together.
    made = std::make_shared<const ComposingKeyBindings>(ComposingKeyBindings::from_document(*document));
    made_for = document;
  }
  // The caller gets its own share, so its bindings stay alive even if a later call for another
  // document replaces the entry.
  return made;
}

}  // namespace

Reply Session::activate(const shell::ActivateRequest& request) const {
  // An unset token reads as 0 in protobuf, so 0 cannot serve as a session's token.
  if (auto refusal = first_failed({{request.token() == 0, "token"}})) return std::unexpected(*refusal);
  shell::SessionReply reply;
  reply.set_is_composing(runtime_->coordinator().activate(request.token()));
  return reply;
}

Reply Session::release(const shell::ReleaseRequest& request) const {
  if (auto refusal = first_failed({{request.token() == 0, "token"}})) return std::unexpected(*refusal);
  if (!runtime_->coordinator().release(request.token())) return ignored();
  // A successful release answers with every field at its default, which the ignored flag tells
  // apart from a release by a non-owner.
  return shell::SessionReply{};
}

Reply Session::key(const shell::KeyRequest& request) const {
  if (auto refusal = first_failed({{!request.has_event(), "key.event"},
                                   {!request.has_panel(), "key.panel"},
                                   {request.token() == 0, "token"}})) {
    return std::unexpected(*refusal);
  }
  const SettingsDocument& document = *document_;
  return owner_frame(runtime_->coordinator(), request.token(), request.panel(),
                     [&](auto& context, IntentExecutor& executor, RecordingSurface& surface) {
    // This local share keeps the bindings alive for as long as the reference below is used.
    const std::shared_ptr<const ComposingKeyBindings> kept = bindings_of(document_);
    const ComposingKeyBindings& bindings = *kept;
    // The settings may have turned the candidate window off while a list was open. Closing it here
    // means the key is then read as if no list were there.
    if (!bindings.candidate_window_enabled && context.candidates.is_open()) {
      context.candidates.clear();
      surface.candidates_closed();
    }
    // A composition typed in phonetic symbols is never continued in a romanisation, nor the other way round:
    // commit it before the key is read, so the key meets no open composition.
    if (const auto begun = context.manager.composition_input_mode();
        begun && ((*begun == InputMode::Tps) != is_tps(document))) {
      // With a composition begun in Tps and a document now in Tl, the test is true != false and
      // the text is committed. From Tl to Poj it is false != false, and the composition goes on.
      // The result is dropped, since only the key itself decides whether the request was handled.
      executor.perform_intent(ComposingKeyIntent::of(Kind::Commit), KeyEventSnapshot{}, document, surface);
    }
    const KeyEventSnapshot snapshot = key_translation::snapshot(request.event());
    // The composing and list states are read here, after the steps above may have changed them;
    // reading them earlier would give the key a stale meaning.
    const ComposingKeyIntent intent = ComposingKeyIntent::intent(snapshot, bindings, context.manager.is_composing(),
                                                                 context.candidates.is_open());
    // The level is tested first so that the debug text is not built when it would be thrown away.
    if (palvo::log::enabled(palvo::log::Level::Debug)) palvo::log::debug(kTarget, "key.intent {}", intent.debug_text());
    return executor.perform_intent(intent, snapshot, document, surface);
  });
}

Reply Session::cancel(const shell::CancelRequest& request) const {
  if (auto refusal = first_failed({{!request.has_panel(), "cancel.panel"}, {request.token() == 0, "token"}})) {
    return std::unexpected(*refusal);
  }
  return owner_frame(runtime_->coordinator(), request.token(), request.panel(),
                     [&](auto& context, IntentExecutor& executor, RecordingSurface& surface) {
    context.manager.cancel_composition(surface);
    executor.close_list(surface);
    // No key or press is being answered, so handled stays false; the effects carry the outcome.
    return false;
  });
}

Reply Session::commit_composition(const shell::CommitCompositionRequest& request) const {
  if (auto refusal =
          first_failed({{!request.has_panel(), "commit_composition.panel"}, {request.token() == 0, "token"}})) {
    return std::unexpected(*refusal);
  }
  return owner_frame(runtime_->coordinator(), request.token(), request.panel(),
                     [&](auto& context, IntentExecutor&, RecordingSurface& surface) {
    // Goes straight to the manager, without an intent or the settings document.
    context.manager.commit_composition(surface);
    return false;
  });
}

Reply Session::commit_for_symbol_picker(const shell::CommitForSymbolPickerRequest& request) const {
  if (auto refusal = first_failed(
          {{!request.has_panel(), "commit_for_symbol_picker.panel"}, {request.token() == 0, "token"}})) {
    return std::unexpected(*refusal);
  }
  const SettingsDocument& document = *document_;
  return owner_frame(runtime_->coordinator(), request.token(), request.panel(),
                     [&](auto&, IntentExecutor& executor, RecordingSurface& surface) {
    // Presence is tested, not the value, so a selected index of 0 counts as a highlight. With a
    // selection in Tl the highlighted candidate is committed; with no selection, or in Tps, the
    // composition is committed as it stands.
    const Kind kind = request.panel().has_selected_index() && !is_tps(document) ? Kind::CommitHighlightedCandidate
                                                                                : Kind::Commit;
    executor.perform_intent(ComposingKeyIntent::of(kind), KeyEventSnapshot{}, document, surface);
    return false;
  });
}

Reply Session::insert_symbol(const shell::InsertSymbolRequest& request) const {
  if (auto refusal = first_failed({{request.symbol().empty(), "insert_symbol.symbol"},
                                   {!request.has_panel(), "insert_symbol.panel"},
                                   {request.token() == 0, "token"}})) {
    return std::unexpected(*refusal);
  }
  const SettingsDocument& document = *document_;
  return owner_frame(runtime_->coordinator(), request.token(), request.panel(),
                     [&](auto& context, IntentExecutor& executor, RecordingSurface& surface) {
    // The executor gets the first chance to place the symbol. Only when it declines is the symbol
    // inserted here, and the manager is then told of it, because the insertion bypasses the
    // composition.
    if (!executor.swap_auto_space(request.symbol(), document, surface)) {
      surface.insert_external(request.symbol());
      context.manager.note_character_typed_outside_composition(request.symbol());
    }
    return false;
  });
}

Reply Session::tps_keyboard_press(const shell::TpsKeyboardPressRequest& request) const {
  if (auto refusal = first_failed({{request.glyph().empty(), "tps_keyboard_press.glyph"},
                                   {!request.has_panel(), "tps_keyboard_press.panel"},
                                   {request.token() == 0, "token"}})) {
    return std::unexpected(*refusal);
  }
  const SettingsDocument& document = *document_;
  return owner_frame(runtime_->coordinator(), request.token(), request.panel(),
                     [&](auto&, IntentExecutor& executor, RecordingSurface& surface) {
    // Every glyph of the layout sits on a key cap, as its own or its shifted glyph.
    if (!is_tps(document) || !palvo_desktop_core::keys::tps_keyboard_rows::tps_keyboard_cap_of(request.glyph())) {
      // An unknown glyph, or a press outside Tps mode, is answered as not handled, whereas an
      // empty glyph was already refused above.
      return false;
    }
    return executor.perform_intent(ComposingKeyIntent::with_text(Kind::TpsKey, request.glyph()), KeyEventSnapshot{},
                                   document, surface);
  });
}

Reply Session::represent(const shell::RepresentRequest& request) const {
  if (auto refusal = first_failed({{!request.has_panel(), "represent.panel"}, {request.token() == 0, "token"}})) {
    return std::unexpected(*refusal);
  }
  const SettingsDocument& document = *document_;
  return owner_frame(runtime_->coordinator(), request.token(), request.panel(),
                     [&](auto& context, IntentExecutor& executor, RecordingSurface& surface) {
    if (!context.candidates.is_open()) return false;
    // The mode checked is the one the composition began in, not the document's current one. A Tps
    // list is dropped even when a refetch was asked for, and the change is still reported below.
    if (context.manager.composition_input_mode() == InputMode::Tps) {
      context.candidates.clear();
    } else if (request.refetch()) {
      executor.refresh_list(document);
    } else {
      auto held = context.candidates.continuous();
      // The presentation is computed from the held candidates before they are moved into replace.
      auto presentation = context.manager.presentation(held);
      context.candidates.replace(std::move(held), std::move(presentation));
    }
    surface.list_changed();
    return false;
  });
}

}  // namespace palvo_macos_ffi::session

namespace palvo_macos_ffi::runtime {
namespace {

using palvo::desktop_shell::DesktopRequest;
using palvo::desktop_shell::DesktopResponse;

// A refusal passes through unchanged; a reply is moved into the response with its cell lists kept
// beside it.
Served answered(session::Reply reply) {
  if (!reply) return std::unexpected(reply.error());
  Answer answer{DesktopResponse{}};
  *answer.response.mutable_session() = std::move(reply->reply);
  answer.cell_lists = std::move(reply->cell_lists);
  return answer;
}

// Session keeps only a pointer to the runtime, so the context must hold one, and it must outlive
// the call.
session::Session session_of(const RequestContext& context) { return {*context.runtime, context.document}; }

}  // namespace

// The routes here do not check which member the request holds. Reading an unset member gives
// protobuf's default message, whose token of 0 is refused by the method's own checks.
Served serve_activate(const DesktopRequest& r, const RequestContext& c) {
  return answered(session_of(c).activate(r.activate()));
}
Served serve_key(const DesktopRequest& r, const RequestContext& c) { return answered(session_of(c).key(r.key())); }
Served serve_commit_composition(const DesktopRequest& r, const RequestContext& c) {
  return answered(session_of(c).commit_composition(r.commit_composition()));
}
Served serve_cancel(const DesktopRequest& r, const RequestContext& c) {
  return answered(session_of(c).cancel(r.cancel()));
}
Served serve_release(const DesktopRequest& r, const RequestContext& c) {
  return answered(session_of(c).release(r.release()));
}
Served serve_commit_for_symbol_picker(const DesktopRequest& r, const RequestContext& c) {
  return answered(session_of(c).commit_for_symbol_picker(r.commit_for_symbol_picker()));
}
Served serve_insert_symbol(const DesktopRequest& r, const RequestContext& c) {
  return answered(session_of(c).insert_symbol(r.insert_symbol()));
}
Served serve_tps_keyboard_press(const DesktopRequest& r, const RequestContext& c) {
  return answered(session_of(c).tps_keyboard_press(r.tps_keyboard_press()));
}
Served serve_represent(const DesktopRequest& r, const RequestContext& c) {
  return answered(session_of(c).represent(r.represent()));
}

}  // namespace palvo_macos_ffi::runtime
