/*
 * Holds each tray text as a Spanish and English pair, chosen with Texts::in. It also holds the
 * fixed ids of the icon and its menu items, which menu_for puts into the menu and on_menu_event
 * compares clicks against.
 */
#pragma once
// The tray's user-facing texts, Spanish and English, and its fixed ids.

#include <string_view>

namespace orlavo::tray {

struct Texts {
    std::string_view spanish;
    std::string_view english;
    // Spanish is chosen whenever english_ui is false, so callers pass ui_english's result straight
    // in.
    std::string_view in(bool english_ui) const { return english_ui ? english : spanish; }
};

inline constexpr Texts kStartText{"Comenzar la reunión", "Start meeting"};
inline constexpr Texts kStartingText{"Comenzando…", "Starting…"};
inline constexpr Texts kInMeetingText{"En reunión", "In a meeting"};
inline constexpr Texts kStopText{"Finalizar y guardar", "Finish and save"};
inline constexpr Texts kShowOverlayText{"Mostrar overlay", "Show overlay"};
inline constexpr Texts kHideOverlayText{"Ocultar overlay", "Hide overlay"};
inline constexpr Texts kOpenText{"Abrir Orlavo", "Open Orlavo"};
inline constexpr Texts kAutostartText{"Abrir al iniciar el equipo", "Open at login"};
inline constexpr Texts kQuitText{"Salir de Orlavo", "Quit Orlavo"};
inline constexpr Texts kFinishFailedText{"No se pudo finalizar la reunión. Inténtalo de nuevo.",
                                         "Could not end the meeting. Try again."};

// create_tray_icon builds the icon under this id and rebuild_menu looks it up by the same id, so
// both depend on this one value.
inline constexpr std::string_view kTrayId = "tray";
inline constexpr std::string_view kTooltip = "Orlavo";
// These ids are how on_menu_event tells clicks apart, so each must stay distinct and match what
// menu_for puts into the menu.
inline constexpr std::string_view kStartId = "tray-start";
inline constexpr std::string_view kStatusId = "tray-status";
inline constexpr std::string_view kStopId = "tray-stop";
inline constexpr std::string_view kOverlayId = "tray-overlay";
inline constexpr std::string_view kOpenId = "tray-open";
inline constexpr std::string_view kAutostartId = "tray-autostart";
inline constexpr std::string_view kQuitId = "tray-quit";

}  // namespace orlavo::tray
