// The Spanish texts (of Spain, in the informal second person), by their English keys.

export const ES = {
  // Host list
  "Computers": "Equipos",
  "Add Mac": "Añadir Mac",
  "Settings": "Ajustes",
  "Local": "Local",
  "local, on your Wi-Fi network": "local, en tu red wifi",
  "Remote": "Remoto",
  "remote, over the internet": "remoto, por internet",
  "Relay": "Repetidor",
  "relay, connected through a relay server":
    "repetidor, conectado a través de un servidor intermedio",
  "Offline": "Sin conexión",
  "offline": "sin conexión",
  "Connecting…": "Conectando…",
  "connecting": "conectando",
  "{n} displays": { one: "{n} pantalla", other: "{n} pantallas" },
  "Seen {age}": "Visto {age}",
  "seen {age}": "visto {age}",
  "Connected {age}": "Conectado {age}",
  "just now": "ahora mismo",
  "{n}m ago": "hace {n} min",
  "{n}h ago": "hace {n} h",
  "yesterday": "ayer",
  "{n}d ago": "hace {n} d",
  " inch": " pulgadas",
  "Connect": "Conectar",
  "More": "Más",
  "Don’t see your Mac? Open Tessary on the Mac and choose “{item}”.":
    "¿No ves tu Mac? Abre Tessary en el Mac y elige «{item}».",
  "Fingerprint {fingerprint}": "Huella {fingerprint}",
  "Connect To": "Conectar a",
  "Rename": "Cambiar nombre",
  "Rename…": "Cambiar nombre…",
  "The name changes only on this device.": "El nombre solo cambia en este dispositivo.",
  "Cancel": "Cancelar",
  "Save": "Guardar",
  "Unpair": "Desemparejar",
  "Unpair…": "Desemparejar…",
  "Unpair “{name}”?": "¿Desemparejar «{name}»?",
  "On This Network": "En esta red",

  // On this network
  "Computers with Tessary open on this network.": "Equipos con Tessary abierto en esta red.",
  "Not paired": "Sin emparejar",
  "A new version of Tessary is available": "Hay una nueva versión de Tessary",
  "Download": "Descargar",
  "Pair {name}": "Emparejar {name}",
  "You’ll need to open the QR code’s link again to reconnect.":
    "Para volver a conectarte tendrás que abrir de nuevo el enlace del código QR.",

  // Onboarding and adding a computer
  "browser": "navegador",
  "Your Mac, on your {device}": "Tu Mac, en tu {device}",
  "See and control your Mac from your {device}, at home or away. Get started in three steps.":
    "Ve y controla tu Mac desde tu {device}, en casa o fuera. Empieza en tres pasos.",
  "Install Tessary on your Mac": "Instala Tessary en tu Mac",
  "It lives in the Mac’s menu bar.": "Está en la barra de menús del Mac.",
  "Open Tessary on the Mac and choose “{item}”": "Abre Tessary en el Mac y elige «{item}»",
  "Type the 6-digit code": "Escribe el código de 6 cifras",
  "Open the QR code’s link": "Abre el enlace del código QR",
  "The Mac shows it under the QR code. It works once and expires in 3 minutes.":
    "El Mac lo muestra bajo el código QR. Sirve una vez y caduca en 3 minutos.",
  "Scan it with your phone or click “Open in…” on the Mac. If you can’t, type the 6-digit code.":
    "Escanéalo con el móvil o haz clic en «Abrir en…» en el Mac. Si no puedes, escribe el código de 6 cifras.",
  "Enter 6-Digit Code": "Introducir código de 6 cifras",
  "Pairing Code": "Código de emparejamiento",
  "6-digit code": "Código de 6 cifras",
  "On the Mac, open Tessary and choose “{item}”. Type the 6-digit code under the QR code. It works only once and expires in 3 minutes.":
    "En el Mac, abre Tessary y elige «{item}». Escribe el código de 6 cifras que hay bajo el código QR. Solo sirve una vez y caduca en 3 minutos.",
  "Pair": "Emparejar",
  "Pairing…": "Emparejando…",
  "Too many attempts. Make a new code on the Mac.":
    "Demasiados intentos. Genera un código nuevo en el Mac.",
  "There’s no active code on the Mac.": "No hay ningún código activo en el Mac.",
  "The Mac’s answer isn’t valid.": "La respuesta del Mac no es válida.",
  "The code isn’t correct.": "El código no es correcto.",
  "The Mac didn’t accept the code.": "El Mac no ha aceptado el código.",
  "Pairing with a code isn’t available on Windows yet.":
    "El emparejamiento con código aún no está disponible en Windows.",
  "Pairing with a code isn’t available on Linux yet.":
    "El emparejamiento con código aún no está disponible en Linux.",

  // Pairing by link
  "Add Computer": "Añadir equipo",
  "Paste Link": "Pegar enlace",
  "Pairing Link": "Enlace de emparejamiento",
  "On the computer, open Tessary’s pairing window and click “Copy Link”. Check the fingerprint before pairing.":
    "En el ordenador, abre la ventana de emparejamiento de Tessary y haz clic en «Copiar enlace». Comprueba la huella antes de emparejar.",
  "On “{name}”, open Tessary’s pairing window, click “Copy Link” and check the fingerprint before pairing.":
    "En «{name}», abre la ventana de emparejamiento de Tessary, haz clic en «Copiar enlace» y comprueba la huella antes de emparejar.",
  "The clipboard has no Tessary pairing link.":
    "No hay ningún enlace de emparejamiento de Tessary en el portapapeles.",
  "This link isn’t from Tessary. Copy the one in Tessary’s pairing window.":
    "Este enlace no es de Tessary. Copia el de la ventana de emparejamiento de Tessary.",
  "Pair with “{name}”?": "¿Emparejar con «{name}»?",

  // The fingerprint question
  "Computer fingerprint:": "Huella del ordenador:",
  "Pair only if it matches the one the computer shows in its pairing window.":
    "Empareja solo si coincide con la que muestra el ordenador en su ventana de emparejamiento.",
  "Don’t see your computer? Open Tessary on it and copy the link from its pairing window.":
    "¿No ves tu ordenador? Abre Tessary en él y copia el enlace de su ventana de emparejamiento.",

  // First run on the desktop
  "Your computer, on this PC": "Tu ordenador, en este PC",
  "Your other computer, from this one": "Tu otro ordenador, desde este",
  "See and control your Mac or PC from here. Get started in three steps.":
    "Ve y controla tu Mac o tu PC desde aquí. Empieza en tres pasos.",
  "Install Tessary on the other computer": "Instala Tessary en el otro ordenador",
  "On a Mac it lives in the menu bar; on a PC, in the tray.":
    "En un Mac está en la barra de menús; en un PC, en la bandeja.",
  "Open Tessary’s pairing window there and click “Copy Link”":
    "Abre allí la ventana de emparejamiento de Tessary y haz clic en «Copiar enlace»",
  "In its menu, choose “Pair a Device…”.": "En su menú, elige «Emparejar un dispositivo…».",
  "Copy Link": "Copiar enlace",
  "Paste the link here": "Pega el enlace aquí",
  "The computer shows its fingerprint with the link. Check that they match before pairing.":
    "El ordenador muestra su huella junto al enlace. Comprueba que coincidan antes de emparejar.",
  "Found: {name}": "Encontrado: {name}",
  "Looking for computers on this network…": "Buscando ordenadores en esta red…",
  "This page needs a secure context (https or localhost) to keep the browser’s key.":
    "Esta página necesita un contexto seguro (https o localhost) para guardar la clave del navegador.",

  // Connection card, for a Mac
  "Wake the Mac.": "Despierta el Mac.",
  "Open Tessary on the Mac.": "Abre Tessary en el Mac.",
  "Make sure both devices are on the same Wi‑Fi network.":
    "Comprueba que los dos dispositivos estén en la misma red wifi.",
  "Update Tessary on the Mac and reload this page.":
    "Actualiza Tessary en el Mac y recarga esta página.",
  "If you removed this browser on the Mac, pair it again.":
    "Si eliminaste este navegador en el Mac, vuelve a emparejarlo.",
  "On the Mac, open Pair and use the new code.": "En el Mac, abre Emparejar y usa el código nuevo.",
  "On the Mac, open System Settings > Privacy & Security > Screen Recording and turn on Tessary.":
    "En el Mac, abre Ajustes del Sistema > Privacidad y seguridad > Grabación de pantalla y activa Tessary.",
  "Another device may have connected to this Mac.":
    "Puede que otro dispositivo se haya conectado a este Mac.",
  "Only one device controls the Mac at a time. Reconnecting from here disconnects the other one.":
    "Solo un dispositivo puede controlar el Mac a la vez. Si te reconectas desde aquí, el otro se desconectará.",
  "Try Again": "Reintentar",
  "Reconnect": "Reconectar",
  "Type Another Code": "Escribir otro código",
  "Try over TURN (TCP/TLS 443)": "Probar por TURN (TCP/TLS 443)",
  "The Mac refused the connection.": "El Mac ha rechazado la conexión.",
  "The code isn’t valid or has expired. Show a new one on the Mac.":
    "El código no es válido o ha caducado. Muestra uno nuevo en el Mac.",
  "The Mac’s key doesn’t match the one you paired. If you reinstalled it, forget it and pair it again.":
    "La clave del Mac no coincide con la que emparejaste. Si lo has reinstalado, olvídalo y vuelve a emparejarlo.",
  "“{name}” closed the connection.": "«{name}» ha cerrado la conexión.",
  "The connection to the Mac was lost.": "Se ha perdido la conexión con el Mac.",
  "The Mac answered but didn’t finish the secure connection. Update Tessary on both devices.":
    "El Mac ha respondido, pero no ha completado la conexión segura. Actualiza Tessary en los dos dispositivos.",
  "The Mac didn’t finish pairing.": "El Mac no ha completado el emparejamiento.",
  "The Mac isn’t sending video. Check the Screen Recording permission on the Mac.":
    "El Mac no envía vídeo. Revisa el permiso de Grabación de pantalla en el Mac.",
  "The Mac isn’t responding on this network. It may be asleep, or Tessary may be closed on it.":
    "El Mac no responde en esta red. Puede que esté en reposo o que tenga Tessary cerrado.",
  "Finding the Mac": "Buscando el Mac",
  "Mac found": "Mac encontrado",
  "Secure connection": "Conexión segura",
  "Pairing with the Mac": "Emparejando con el Mac",
  "Receiving video": "Recibiendo vídeo",
  "Make sure the Mac is on and Tessary is open on it.":
    "Comprueba que el Mac esté encendido y tenga Tessary abierto.",
  "The Mac answered and is checking the connection.":
    "El Mac ha respondido y está comprobando la conexión.",
  "Keep the Pair window open on the Mac.": "Mantén abierta la ventana Emparejar en el Mac.",
  "If no video arrives, check the Screen Recording permission on the Mac.":
    "Si no llega vídeo, revisa el permiso de Grabación de pantalla en el Mac.",

  // Connection card, on the desktop
  "Wake the computer.": "Despierta el ordenador.",
  "Open Tessary on the computer.": "Abre Tessary en el ordenador.",
  "Make sure both computers are on the same network.":
    "Comprueba que los dos ordenadores estén en la misma red.",
  "Update Tessary on both computers.": "Actualiza Tessary en los dos ordenadores.",
  "If the computer forgot this PC, pair it again.":
    "Si el ordenador ha olvidado este PC, vuelve a emparejarlo.",
  "If the other computer forgot this one, pair it again.":
    "Si el otro ordenador ha olvidado este, vuelve a emparejarlo.",

  // Connection card, for Windows and Linux hosts
  "Update Tessary on the computer and reload this page.":
    "Actualiza Tessary en el ordenador y recarga esta página.",
  "If you removed this browser on the computer, pair it again.":
    "Si eliminaste este navegador en el ordenador, vuelve a emparejarlo.",
  "On the computer, open Tessary’s pairing window and use the new code.":
    "En el ordenador, abre la ventana de emparejamiento de Tessary y usa el código nuevo.",
  "The code isn’t valid or has expired. Show a new one on the computer.":
    "El código no es válido o ha caducado. Muestra uno nuevo en el ordenador.",
  "Keep Tessary’s pairing window open on the computer.":
    "Mantén abierta la ventana de emparejamiento de Tessary en el ordenador.",
  "Another device may have connected to the computer.":
    "Puede que otro dispositivo se haya conectado al ordenador.",
  "Only one device controls the computer at a time. Reconnecting from here disconnects the other one.":
    "Solo un dispositivo puede controlar el ordenador a la vez. Si te reconectas desde aquí, el otro se desconectará.",
  "Paste Another Link": "Pegar otro enlace",
  "The computer refused the connection.": "El ordenador ha rechazado la conexión.",
  "The link isn’t valid or has expired, or the computer declined it.":
    "El enlace no es válido o ha caducado, o el ordenador lo ha rechazado.",
  "The computer’s key doesn’t match the one you paired. If you reinstalled it, forget it and pair it again.":
    "La clave del ordenador no coincide con la que emparejaste. Si lo has reinstalado, olvídalo y vuelve a emparejarlo.",
  "This PC and “{name}” have versions of Tessary that don’t work together.":
    "Este PC y «{name}» tienen versiones de Tessary que no son compatibles.",
  "This computer and “{name}” have versions of Tessary that don’t work together.":
    "Este ordenador y «{name}» tienen versiones de Tessary que no son compatibles.",
  "The connection to the computer was lost.": "Se ha perdido la conexión con el ordenador.",
  "The computer answered but didn’t finish the secure connection.":
    "El ordenador ha respondido, pero no ha completado la conexión segura.",
  "The computer didn’t finish pairing.": "El ordenador no ha completado el emparejamiento.",
  "The computer isn’t sending video.": "El ordenador no envía vídeo.",
  "The computer isn’t responding on this network. It may be asleep, or Tessary may be closed on it.":
    "El ordenador no responde en esta red. Puede que esté en reposo o que tenga Tessary cerrado.",
  "Finding the computer": "Buscando el ordenador",
  "Computer found": "Ordenador encontrado",
  "Pairing with the computer": "Emparejando con el ordenador",

  // Pairing by code, steps and failures
  "Does “{name}” show this code?": "¿Muestra «{name}» este código?",
  "Waiting for “{name}” to allow it…": "Esperando a que «{name}» lo permita…",
  "Code {code}": "Código {code}",
  "It Matches": "Coincide",
  "If it does, press It Matches here and Allow on that computer. If not, press Cancel.":
    "Si es así, pulsa Coincide aquí y Permitir en ese ordenador. Si no, pulsa Cancelar.",
  "“{name}” didn’t allow this PC, or the time to allow it ran out.":
    "«{name}» no ha permitido este PC, o se ha agotado el tiempo para permitirlo.",
  "“{name}” didn’t allow this computer, or the time to allow it ran out.":
    "«{name}» no ha permitido este ordenador, o se ha agotado el tiempo para permitirlo.",
  "Open Tessary on the computer. Press It Matches here only if both show the same code, then Allow there.":
    "Abre Tessary en el ordenador. Pulsa Coincide aquí solo si los dos muestran el mismo código y, después, Permitir allí.",
  "Make sure the computer is on and Tessary is open on it.":
    "Comprueba que el ordenador esté encendido y tenga Tessary abierto.",
  "The computer answered and is checking the connection.":
    "El ordenador ha respondido y está comprobando la conexión.",
  "Keep Tessary’s pairing window open on the computer and allow this PC there.":
    "Mantén abierta la ventana de emparejamiento de Tessary en el ordenador y permite allí este PC.",
  "Keep Tessary’s pairing window open on the other computer and allow this one there.":
    "Mantén abierta la ventana de emparejamiento de Tessary en el otro ordenador y permite allí este.",
  "over the internet": "por internet",
  "local network": "red local",
  "Done": "Hecho",
  "Failed": "Ha fallado",
  "In progress": "En curso",
  "Pending": "Pendiente",
  "{n} seconds": { one: "{n} segundo", other: "{n} segundos" },
  "Timed out ({n} s)": "Tiempo agotado ({n} s)",
  "Over the internet (TURN)": "Por internet (TURN)",
  "Local network": "Red local",
  "Route: {route}": "Ruta: {route}",
  "Step: {step}": "Paso: {step}",
  "Error: {error}": "Error: {error}",
  "Time: {time}": "Hora: {time}",
  "Disconnected from “{name}”": "Desconectado de «{name}»",
  "Another device ({name}) took control of this computer":
    "Otro dispositivo ({name}) ha tomado el control de este ordenador",
  "Couldn’t connect to “{name}”": "No se ha podido conectar con «{name}»",
  "Try This": "Prueba esto",
  "Show Diagnostics": "Mostrar diagnóstico",
  "Hide Diagnostics": "Ocultar diagnóstico",
  "Back to Computers": "Volver a Equipos",
  "Copy": "Copiar",

  // Session view and control strip
  "Mac screen": "Pantalla del Mac",
  "Computer screen": "Pantalla del ordenador",
  "Type on the Mac": "Escribir en el Mac",
  "Type on the computer": "Escribir en el ordenador",
  "Dismiss": "Descartar",
  "Available when the car is parked": "Disponible con el coche aparcado",
  "Display {name}": "Pantalla {name}",
  "Connected to “{name}”": "Conectado a «{name}»",
  "Disconnect from “{name}”?": "¿Desconectar de «{name}»?",
  "Latched modifier keys will be released.": "Se soltarán las teclas modificadoras fijadas.",
  "Disconnect": "Desconectar",
  "Exit": "Salir",
  "Capture→display": "Captura→pantalla",
  "Slow connection": "Conexión lenta",
  "Controls": "Controles",
  "Show Controls": "Mostrar controles",
  "Move Controls": "Mover controles",
  "Shows latency details.": "Muestra los detalles de latencia.",
  "Show Keyboard": "Mostrar teclado",
  "Keyboard": "Teclado",
  "Trackpad": "Trackpad",
  "Direct": "Directo",
  "{mode} Mode": "Modo {mode}",
  "Display {i} of {n}": "Pantalla {i} de {n}",
  "Chooses which Mac display to view": "Elige qué pantalla del Mac ver",
  "Chooses which display to view": "Elige qué pantalla ver",
  "Display": "Pantalla",
  "Quality": "Calidad",
  "Maximum": "Máxima",
  "Car": "Coche",
  "Car (720p, 30 fps)": "Coche (720p, 30 fps)",
  "Mac Keys and Actions": "Teclas y acciones del Mac",
  "Command": "Comando",
  "Option": "Opción",
  "Control": "Control",
  "Shift": "Mayúsculas",
  "Escape": "Escape",
  "Switch Apps": "Cambiar de app",
  "Mac Actions": "Acciones del Mac",
  "PC Actions": "Acciones del PC",

  // The keyboard, and a Mac's actions
  "Keys go to the computer while this window is in front. Ctrl+Alt+Home keeps them on this PC.":
    "Las teclas van al ordenador mientras esta ventana está delante. Ctrl+Alt+Inicio las deja en este PC.",
  "Mission Control": "Mission Control",
  "App Windows": "Ventanas de la app",
  "Show Desktop": "Mostrar escritorio",
  "Apps": "Apps",
  "Notification Center": "Centro de notificaciones",
  "Move Left a Space": "Espacio de la izquierda",
  "Move Right a Space": "Espacio de la derecha",
  "Spotlight": "Spotlight",

  // A PC's actions, session menus, display picker and connection chip
  "Task View": "Vista de tareas",
  "Search": "Buscar",
  "Desktop to the Left": "Escritorio de la izquierda",
  "Desktop to the Right": "Escritorio de la derecha",
  "Full Screen": "Pantalla completa",
  "Exit Full Screen": "Salir de pantalla completa",
  "Unmute": "Activar sonido",
  "Mute": "Silenciar",
  "Sound": "Sonido",
  "Position": "Posición",
  "Floating": "Flotante",
  "Docked at Bottom": "Anclada abajo",
  "Choose Display": "Elegir pantalla",
  "Close": "Cerrar",
  "“{name}” has {n} displays.": {
    one: "«{name}» tiene {n} pantalla.",
    other: "«{name}» tiene {n} pantallas.",
  },
  "{name}, {w} by {h}": "{name}, {w} por {h}",
  "Current display": "Pantalla actual",
  "Switches to this display": "Cambia a esta pantalla",
  "Globe and Left or Right Arrow to switch displays. You can change this in Settings.":
    "Globo y flecha izquierda o derecha para cambiar de pantalla. Puedes cambiarlo en Ajustes.",
  "to switch displays (change in Settings)": "para cambiar de pantalla (se cambia en Ajustes)",
  "Connecting": "Conectando",
  "Connecting to “{name}”": "Conectando con «{name}»",
  "Connection": "Conexión",
  "{n} milliseconds": { one: "{n} milisegundo", other: "{n} milisegundos" },
  "{n}% of frames lost": "{n} % de fotogramas perdidos",
  "{route} · encrypted": "{route} · conexión cifrada",

  // Settings
  "OK": "Aceptar",
  "Account": "Cuenta",
  "On your local network, you can always connect.": "En tu red local siempre puedes conectarte.",

  // The account, and the rest of the settings
  "Email": "Correo electrónico",
  "Code": "Código",
  "Send Code": "Enviar código",
  "Sign In": "Iniciar sesión",
  "Sign In with Email": "Iniciar sesión con correo",
  "We’ll email you a 6-digit code. You don’t need a password.":
    "Te enviaremos un código de 6 cifras por correo. No necesitas contraseña.",
  "There’s no Tessary account with this email.":
    "No hay ninguna cuenta de Tessary con este correo.",
  "Sign Out": "Cerrar sesión",
  "Signed In": "Sesión iniciada",
  "Use Another Email": "Usar otro correo",
  "We sent a 6-digit code to {email}.": "Hemos enviado un código de 6 cifras a {email}.",
  "Couldn’t reach Tessary. Check your internet connection.":
    "No se ha podido contactar con Tessary. Comprueba tu conexión a internet.",
  "Too many attempts. Wait a few minutes and try again.":
    "Demasiados intentos. Espera unos minutos y vuelve a intentarlo.",
  "The code isn’t correct or has expired.": "El código no es correcto o ha caducado.",
  "Couldn’t send the code. Check the email address.":
    "No se ha podido enviar el código. Revisa la dirección de correo.",
  "On your local network, you can always connect, without an account.":
    "En tu red local siempre puedes conectarte, sin cuenta.",
  "Delete Account": "Eliminar cuenta",
  "Delete your Tessary account?": "¿Eliminar tu cuenta de Tessary?",
  "This can’t be undone. Your paired computers stay on this device.":
    "No se puede deshacer. Tus equipos emparejados seguirán en este dispositivo.",
  "Couldn’t delete the account.": "No se ha podido eliminar la cuenta.",
  "Sign in again to delete your account.": "Vuelve a iniciar sesión para eliminar tu cuenta.",
  "Couldn’t delete the account. Try again later.":
    "No se ha podido eliminar la cuenta. Inténtalo más tarde.",
  "Globe + ← → Switches Displays": "Globo + ← → cambia de pantalla",
  "With a Mac keyboard, fn (Globe) with ← or → moves to the Mac’s previous or next display. All other shortcuts reach the Mac, except those the browser keeps (⌘W, ⌘T, ⌘Q…): for those, use Full Screen or the strip’s ⌘ keys.":
    "Con un teclado de Mac, fn (Globo) con ← o → pasa a la pantalla anterior o siguiente del Mac. Los demás atajos llegan al Mac, salvo los que se reserva el navegador (⌘W, ⌘T, ⌘Q…): para esos, usa Pantalla completa o las teclas ⌘ de la barra.",
  "Keyboard Layout": "Distribución del teclado",
  "Automatic: the Mac uses its own layout. Choose your keyboard’s so each key types what it says; the Mac goes back to its own when you disconnect. Type Text: the Mac receives the characters the {device} types, without changing its layout. Shortcuts with ⌘ or ⌃ always go by key position.":
    "Automática: el Mac usa su propia distribución. Elige la de tu teclado para que cada tecla escriba lo que indica; el Mac vuelve a la suya cuando te desconectas. Escribir texto: el Mac recibe los caracteres que escribe el {device}, sin cambiar su distribución. Los atajos con ⌘ o ⌃ siempre van por la posición de la tecla.",
  "Automatic": "Automática",
  "Spanish – ISO": "Español – ISO",
  "Spanish – Legacy": "Español – Antiguo",
  "Latin American": "Latinoamericano",
  "British": "Británico",
  "British – PC": "Británico – PC",
  "U.S.": "EE. UU.",
  "U.S. International – PC": "EE. UU. internacional – PC",
  "French": "Francés",
  "German": "Alemán",
  "Italian": "Italiano",
  "Portuguese": "Portugués",
  "Brazilian": "Brasileño",
  "Type Text": "Escribir texto",
  "Pointer": "Puntero",
  "Tesla Mode": "Modo Tesla",
  "Touch Mode": "Modo táctil",
  "Mouse Mode": "Modo ratón",
  "Trackpad Speed": "Velocidad del trackpad",
  "Natural Scrolling": "Desplazamiento natural",
  "Scrolling Speed": "Velocidad de desplazamiento",
  "Audio": "Audio",
  "Play on {device}": "Reproducir en {device}",
  "Mac Only": "Solo el Mac",
  "Both": "Ambos",
  "“Mac Only” mutes this {device}. The prototype doesn’t mute the Mac’s speakers yet.":
    "«Solo el Mac» silencia este {device}. El prototipo aún no silencia los altavoces del Mac.",
  "Show Latency": "Mostrar latencia",
  "Reset Settings": "Restablecer ajustes",
  "Reset all input settings?": "¿Restablecer todos los ajustes de entrada?",
  "Reset": "Restablecer",
  "This Computer": "Este ordenador",
  "Pair a Device…": "Emparejar un dispositivo…",
  "Tessary shows a link and a QR code for the other device. You approve it on this computer.":
    "Tessary muestra un enlace y un código QR para el otro dispositivo. Tú lo apruebas en este ordenador.",
  "Tessary couldn’t open its pairing window on this computer.":
    "Tessary no ha podido abrir su ventana de emparejamiento en este ordenador.",
  "Reinstall Tessary and try again.": "Reinstala Tessary y vuelve a intentarlo.",
  "About": "Acerca de",
  "Version": "Versión",
  "Privacy Policy": "Política de privacidad",
  "Help & Support": "Ayuda y soporte",
};
