/*
 * Returns the fixed English or Spanish texts for the start-up failure dialogs and the watchdog,
 * chosen by the english flag. Only dev_server_message builds a new string.
 */
#include "backend/startup_messages.hpp"

namespace orlavo::backend {

// Every text is a string literal, so the returned views stay valid for the whole program.
std::string_view ports_busy_message(bool english) {
    return english ? "Another application is using the Orlavo ports. Close the other instance and reopen the application."
                   : "Otra aplicación está usando los puertos de Orlavo. Cierra la otra instancia y vuelve a abrir la "
                     "aplicación.";
}

std::string_view python_missing_title(bool english) {
    return english ? "Python environment missing" : "Falta el entorno de Python";
}

// The shell command is the same in both languages; only the prose around it is translated.
std::string_view python_missing_message(bool english) {
    return english ? "The virtualenv at .venv was not found.\n\n"
                     "Create it from the repo root:\n\n"
                     "  python3 -m venv .venv && .venv/bin/pip install -r requirements.txt"
                   : "No se encontró el entorno virtual .venv.\n\n"
                     "Créalo desde la raíz del proyecto:\n\n"
                     "  python3 -m venv .venv && .venv/bin/pip install -r requirements.txt";
}

std::string_view dev_server_title(bool english) {
    return english ? "Orlavo dev server unavailable" : "El servidor de desarrollo de Orlavo no está disponible";
}

// The origin is appended unchanged between the two halves; the second half starts with the full
// stop that ends the sentence after it.
std::string dev_server_message(bool english, std::string_view origin) {
    std::string message(english ? "VITE_DEV is set but the Orlavo dev server never came up at "
                                : "VITE_DEV está activo, pero el servidor de desarrollo no inició en ");
    message.append(origin);
    message.append(english ? ".\n\nIf another application is using the port, free it and reopen Orlavo."
                           : ".\n\nLibera el puerto si otra aplicación lo usa y vuelve a abrir Orlavo.");
    return message;
}

std::string_view interface_not_ready_message(bool english) {
    return english ? "The interface did not finish starting." : "La interfaz no terminó de iniciar.";
}

}  // namespace orlavo::backend
