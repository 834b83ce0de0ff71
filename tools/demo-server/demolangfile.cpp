/*
 * Produces an SQL script that recreates the VYAPPLANG table and fills it with one row per entry of
 * a fixed translation table, each row holding a German key and its English, French, Spanish,
 * Italian and Polish texts. kTexts holds the entries as UTF-16 literals; script walks them in
 * table order and passes every text through literal, which quotes it as one SQL string. The script
 * begins by dropping the table, so running it again replaces the earlier table and its rows
 * instead of adding to them. Every statement ends in " ;" and a line break, one statement per
 * line.
 */
#include "demolangfile.h"

namespace {

// One entry of the language table: the same caption in six languages. The members are raw pointers
// to string literals, which live for the whole program, so copying or iterating the table needs no
// ownership handling.
struct Translation {
    // Written first, into the GER column. Keys that differ only by a blank or one letter, such as
    // "Stand:" and "Stand: ", are separate entries and become separate rows.
    const char16_t *ger;
    const char16_t *eng;
    const char16_t *fra;
    const char16_t *spa;
    const char16_t *ita;
    // Written last, into the POL column; script lists the six members in this order, matching its
    // column list GER, ENG, FRA, SPA, ITA, POL.
    const char16_t *pol;
};

// The texts the app shows through its translation lookup: captions of labels, tabs and buttons,
// grid headers, picker headers, messages and log lines. Keys are the German texts exactly, with
// their blanks and punctuation.
const Translation kTexts[] = {
    // window captions
    {u"VY.mobile V3.1", u"VY.mobile V3.1", u"VY.mobile V3.1", u"VY.mobile V3.1", u"VY.mobile V3.1",
        u"VY.mobile V3.1"},
    {u"VY", u"VY", u"VY", u"VY", u"VY", u"VY"},
    {u"PR", u"PR", u"PR", u"PR", u"PR", u"PR"},
    {u"BU", u"BU", u"BU", u"BU", u"BU", u"BU"},
    {u"UR", u"UR", u"UR", u"UR", u"UR", u"UR"},
    {u"KO", u"KO", u"KO", u"KO", u"KO", u"KO"},
    {u"WF", u"WF", u"WF", u"WF", u"WF", u"WF"},
    {u"SE", u"SE", u"SE", u"SE", u"SE", u"SE"},
    {u"Kommen - Gehen", u"Clock in - out", u"Arrivée - Départ", u"Entrada - Salida",
        u"Entrata - Uscita", u"Wejście - Wyjście"},
    {u"Kostenstelle buchen", u"Book cost centre", u"Pointer un centre de coûts",
        u"Fichar centro de coste", u"Registra centro di costo", u"Zarejestruj centrum kosztów"},
    {u"Zeiterfassung buchen ...", u"Record time ...", u"Pointer ...", u"Fichar ...",
        u"Timbrare ...", u"Rejestracja czasu ..."},
    {u"Projekte", u"Projects", u"Projets", u"Proyectos", u"Progetti", u"Projekty"},
    {u"Arbeiten", u"Work types", u"Travaux", u"Trabajos", u"Lavori", u"Prace"},
    {u"Projekt buchen ...", u"Book project ...", u"Pointer un projet ...", u"Fichar proyecto ...",
        u"Registra progetto ...", u"Zarejestruj projekt ..."},
    {u"Tag", u"Day", u"Jour", u"Día", u"Giorno", u"Dzień"},
    {u"Woche", u"Week", u"Semaine", u"Semana", u"Settimana", u"Tydzień"},
    {u"Monat", u"Month", u"Mois", u"Mes", u"Mese", u"Miesiąc"},
    {u"<<", u"<<", u"<<", u"<<", u"<<", u"<<"},
    {u">>", u">>", u">>", u">>", u">>", u">>"},
    {u"Buchen", u"Book", u"Pointer", u"Fichar", u"Registra", u"Zarejestruj"},
    {u"Server", u"Server", u"Serveur", u"Servidor", u"Server", u"Serwer"},
    {u"Kennung", u"ID", u"Identifiant", u"Identificador", u"Identificativo", u"Identyfikator"},
    {u"Timeout [sec]", u"Timeout [sec]", u"Délai [s]", u"Tiempo de espera [s]", u"Timeout [s]",
        u"Limit czasu [s]"},
    {u"Location enabled", u"Location enabled", u"Localisation activée", u"Ubicación activada",
        u"Posizione attivata", u"Lokalizacja włączona"},
    {u"Einstellungen sichern", u"Save settings", u"Enregistrer les paramètres", u"Guardar ajustes",
        u"Salva impostazioni", u"Zapisz ustawienia"},
    {u"Aktualisieren (AWG+KostSt)", u"Update (absences+cost centres)",
        u"Actualiser (absences+centres de coûts)", u"Actualizar (ausencias+centros de coste)",
        u"Aggiorna (assenze+centri di costo)", u"Aktualizuj (nieobecności+centra kosztów)"},
    {u"Uhrzeit - Buchungen senden", u"Time - send bookings", u"Heure - envoyer les pointages",
        u"Hora - enviar fichajes", u"Ora - invia timbrature", u"Godzina - wyślij rejestracje"},
    {u"Projekte aktualisieren", u"Update projects", u"Actualiser les projets",
        u"Actualizar proyectos", u"Aggiorna progetti", u"Aktualizuj projekty"},

    // booking areas and pickers
    {u"Kommen-Gehen", u"Clock in/out", u"Arrivée/Départ", u"Entrada/Salida", u"Entrata/Uscita",
        u"Wejście/Wyjście"},
    {u"Kostenstelle", u"Cost centre", u"Centre de coûts", u"Centro de coste", u"Centro di costo",
        u"Centrum kosztów"},
    {u"Kostenstellen", u"Cost centres", u"Centres de coûts", u"Centros de coste",
        u"Centri di costo", u"Centra kosztów"},
    {u"Abwesenheitsgrund", u"Absence reason", u"Motif d'absence", u"Motivo de ausencia",
        u"Motivo di assenza", u"Powód nieobecności"},
    {u"Zeiterfassung buchen", u"Record time", u"Pointer", u"Fichar", u"Timbrare",
        u"Rejestracja czasu"},
    {u"Projekt buchen", u"Book project", u"Pointer un projet", u"Fichar proyecto",
        u"Registra progetto", u"Zarejestruj projekt"},
    {u"gebucht!", u"booked!", u"pointé !", u"¡fichado!", u"registrato!", u"zarejestrowano!"},
    {u"Kennung nicht in Personalstamm", u"ID not in personnel records",
        u"Identifiant absent du fichier du personnel", u"Identificador no registrado en personal",
        u"Identificativo non presente in anagrafica", u"Identyfikatora nie ma w kartotece"},
    {u"Kennung nicht im Personalstamm", u"ID not in personnel records",
        u"Identifiant absent du fichier du personnel", u"Identificador no registrado en personal",
        u"Identificativo non presente in anagrafica", u"Identyfikatora nie ma w kartotece"},

    // accessible names (what a screen reader says)
    {u"Ende", u"End", u"Quitter", u"Salir", u"Esci", u"Zakończ"},
    {u"QR-Code Kostenstelle scannen", u"Scan cost centre QR code",
        u"Scanner le code QR du centre de coûts", u"Escanear código QR del centro de coste",
        u"Scansiona codice QR del centro di costo", u"Skanuj kod QR miejsca powstawania kosztów"},
    {u"Kostenstelle Code", u"Cost centre code", u"Code du centre de coûts",
        u"Código del centro de coste", u"Codice del centro di costo",
        u"Kod miejsca powstawania kosztów"},
    {u"QR-Code Projekt scannen", u"Scan project QR code", u"Scanner le code QR du projet",
        u"Escanear código QR del proyecto", u"Scansiona codice QR del progetto",
        u"Skanuj kod QR projektu"},
    {u"Buchungen aktualisieren", u"Refresh bookings", u"Actualiser les pointages",
        u"Actualizar fichajes", u"Aggiorna timbrature", u"Odśwież rejestracje"},
    {u"Buchungsjournal", u"Booking journal", u"Journal des pointages", u"Diario de fichajes",
        u"Giornale timbrature", u"Dziennik rejestracji"},
    {u"Uhrzeit", u"Time", u"Heure", u"Hora", u"Ora", u"Godzina"},
    {u"Buchungstyp", u"Booking type", u"Type de pointage", u"Tipo de fichaje",
        u"Tipo di timbratura", u"Typ rejestracji"},
    {u"Status oder Kostenstelle", u"Status or cost centre", u"Statut ou centre de coûts",
        u"Estado o centro de coste", u"Stato o centro di costo",
        u"Status lub miejsce powstawania kosztów"},
    {u"Urlaubskonten aktualisieren", u"Refresh vacation accounts",
        u"Actualiser les comptes de congés", u"Actualizar cuentas de vacaciones",
        u"Aggiorna conti ferie", u"Odśwież konta urlopowe"},
    {u"Zeitkonten aktualisieren", u"Refresh time accounts", u"Actualiser les comptes de temps",
        u"Actualizar cuentas de tiempo", u"Aggiorna conti ore", u"Odśwież konta czasu"},
    {u"Zeitkonten", u"Time accounts", u"Comptes de temps", u"Cuentas de tiempo", u"Conti ore",
        u"Konta czasu"},
    {u"Anträge aktualisieren", u"Refresh applications", u"Actualiser les demandes",
        u"Actualizar solicitudes", u"Aggiorna richieste", u"Odśwież wnioski"},
    {u"Anträge", u"Applications", u"Demandes", u"Solicitudes", u"Richieste", u"Wnioski"},
    {u"Sprache", u"Language", u"Langue", u"Idioma", u"Lingua", u"Język"},
    {u"Protokoll", u"Log", u"Journal", u"Registro", u"Registro", u"Dziennik"},
    {u"Fenstergröße ändern", u"Resize window", u"Redimensionner la fenêtre",
        u"Cambiar tamaño de la ventana", u"Ridimensiona finestra", u"Zmień rozmiar okna"},
    {u"Kamerabild", u"Camera picture", u"Image de la caméra", u"Imagen de la cámara",
        u"Immagine della fotocamera", u"Obraz z kamery"},
    {u"Warten auf den Server", u"Waiting for the server", u"En attente du serveur",
        u"Esperando al servidor", u"In attesa del server", u"Oczekiwanie na serwer"},

    // messages
    {u"Buchung konnte nicht gespeichert werden", u"Booking could not be saved",
        u"Le pointage n'a pas pu être enregistré", u"No se pudo guardar el fichaje",
        u"Impossibile salvare la timbratura", u"Nie udało się zapisać rejestracji"},
    {u"Stammdaten konnten nicht gespeichert werden", u"Master data could not be saved",
        u"Les données de base n'ont pas pu être enregistrées",
        u"No se pudieron guardar los datos maestros", u"Impossibile salvare i dati anagrafici",
        u"Nie udało się zapisać danych podstawowych"},
    {u"Buchung konnte nicht gelöscht werden", u"Booking could not be deleted",
        u"Le pointage n'a pas pu être supprimé", u"No se pudo eliminar el fichaje",
        u"Impossibile eliminare la timbratura", u"Nie można usunąć rejestracji"},
    {u"Sprachdatei konnte nicht übernommen werden", u"Language file could not be applied",
        u"Le fichier de langue n'a pas pu être appliqué",
        u"No se pudo aplicar el archivo de idioma", u"Impossibile applicare il file della lingua",
        u"Nie udało się zastosować pliku językowego"},
    {u"Einstellungen konnten nicht gespeichert werden", u"Settings could not be saved",
        u"Les paramètres n'ont pas pu être enregistrés", u"No se pudieron guardar los ajustes",
        u"Impossibile salvare le impostazioni", u"Nie udało się zapisać ustawień"},
    {u"Sprache nicht gespeichert", u"Language not saved", u"Langue non enregistrée",
        u"Idioma no guardado", u"Lingua non salvata", u"Język nie został zapisany"},
    {u"kein Internet", u"no internet", u"pas d'Internet", u"sin Internet", u"nessuna connessione",
        u"brak internetu"},
    {u"Keine Verbindung ..", u"No connection ..", u"Pas de connexion ..", u"Sin conexión ..",
        u"Nessuna connessione ..", u"Brak połączenia .."},
    {u"Bitte Einstellungen>Aktualisieren aufrufen", u"Please run \"Settings > Update\"",
        u"Veuillez lancer \"Paramètres > Actualiser\"", u"Ejecute \"Ajustes > Actualizar\"",
        u"Eseguire \"Impostazioni > Aggiorna\"", u"Uruchom \"Ustawienia > Aktualizuj\""},
    {u"Keine Kamera gefunden", u"No camera found", u"Aucune caméra trouvée",
        u"No se encontró ninguna cámara", u"Nessuna fotocamera trovata", u"Nie znaleziono kamery"},
    {u"Kamera nicht verfügbar", u"Camera not available", u"Caméra non disponible",
        u"Cámara no disponible", u"Fotocamera non disponibile", u"Kamera niedostępna"},
    {u"Bitte Uhrzeit angeben", u"Please enter a time", u"Veuillez indiquer une heure",
        u"Indique una hora", u"Indicare un orario", u"Podaj godzinę"},
    // why the correction's time field refuses what was typed (told to a screen reader)
    {u"Uhrzeit als hh:mm eingeben", u"Enter the time as hh:mm", u"Saisir l'heure au format hh:mm",
        u"Introduzca la hora como hh:mm", u"Inserire l'orario come hh:mm",
        u"Wpisz godzinę jako hh:mm"},
    {u"Stunden nur von 0 bis 23", u"Hours only from 0 to 23", u"Heures de 0 à 23 seulement",
        u"Horas solo de 0 a 23", u"Ore solo da 0 a 23", u"Godziny tylko od 0 do 23"},
    {u"Minuten nur von 0 bis 59", u"Minutes only from 0 to 59", u"Minutes de 0 à 59 seulement",
        u"Minutos solo de 0 a 59", u"Minuti solo da 0 a 59", u"Minuty tylko od 0 do 59"},
    {u"Bitte Status oder Kostenstelle angeben", u"Please choose a status or cost centre",
        u"Veuillez indiquer un statut ou un centre de coûts",
        u"Indique un estado o un centro de coste", u"Indicare uno stato o un centro di costo",
        u"Podaj status lub centrum kosztów"},
    {u"Buchungzeit grösser aktuelle Uhrzeit, bitte korrigieren",
        u"Booking time is later than now, please correct",
        u"L'heure du pointage est postérieure à l'heure actuelle, veuillez corriger",
        u"La hora del fichaje es posterior a la actual, corríjala",
        u"L'ora della timbratura è successiva all'ora attuale, correggere",
        u"Czas rejestracji jest późniejszy niż bieżący, popraw go"},
    {u"Buchung: Ungültige Uhrzeit", u"Booking: invalid time", u"Pointage : heure non valide",
        u"Fichaje: hora no válida", u"Timbratura: orario non valido",
        u"Rejestracja: nieprawidłowa godzina"},
    {u"Buchung gelöscht", u"Booking deleted", u"Pointage supprimé", u"Fichaje eliminado",
        u"Timbratura eliminata", u"Rejestracja usunięta"},
    {u"Buchung(en) gesendet", u"booking(s) sent", u"pointage(s) envoyé(s)",
        u"fichaje(s) enviado(s)", u"timbratura/e inviata/e", u"rejestracja(e) wysłana(e)"},
    {u"Alle Buchungen gesendet", u"All bookings sent", u"Tous les pointages envoyés",
        u"Todos los fichajes enviados", u"Tutte le timbrature inviate",
        u"Wszystkie rejestracje wysłane"},
    {u"Offline", u"Offline", u"Hors ligne", u"Sin conexión", u"Offline", u"Offline"},
    {u"Erfordert Neustart der APP", u"Requires a restart of the app",
        u"Nécessite un redémarrage de l'application", u"Requiere reiniciar la aplicación",
        u"Richiede il riavvio dell'app", u"Wymaga ponownego uruchomienia aplikacji"},
    {u"Error: Kann Ini File nicht lesen", u"Error: cannot read INI file",
        u"Erreur : impossible de lire le fichier INI", u"Error: no se puede leer el archivo INI",
        u"Errore: impossibile leggere il file INI", u"Błąd: nie można odczytać pliku INI"},

    // log lines
    {u"..sende Buchung", u"..sending booking", u"..envoi du pointage", u"..enviando fichaje",
        u"..invio timbratura", u"..wysyłanie rejestracji"},
    {u"..sende ProjektBuchung", u"..sending project booking", u"..envoi du pointage projet",
        u"..enviando fichaje de proyecto", u"..invio timbratura progetto",
        u"..wysyłanie rejestracji projektu"},
    {u"Buchung gesendet:", u"Booking sent:", u"Pointage envoyé :", u"Fichaje enviado:",
        u"Timbratura inviata:", u"Rejestracja wysłana:"},
    {u"Buchung gespeichert:", u"Booking stored:", u"Pointage enregistré :", u"Fichaje guardado:",
        u"Timbratura salvata:", u"Rejestracja zapisana:"},
    {u"getlangFile", u"getlangFile", u"getlangFile", u"getlangFile", u"getlangFile",
        u"getlangFile"},
    {u"Tabelle BUCH nicht vorhanden:", u"Table BUCH missing:", u"Table BUCH absente :",
        u"Falta la tabla BUCH:", u"Tabella BUCH mancante:", u"Brak tabeli BUCH:"},
    {u"Tabelle KONTEN nicht vorhanden:", u"Table KONTEN missing:", u"Table KONTEN absente :",
        u"Falta la tabla KONTEN:", u"Tabella KONTEN mancante:", u"Brak tabeli KONTEN:"},
    {u"Tabelle Urlaub nicht vorhanden:", u"Table Urlaub missing:", u"Table Urlaub absente :",
        u"Falta la tabla Urlaub:", u"Tabella Urlaub mancante:", u"Brak tabeli Urlaub:"},
    {u"<Parameter sichern> aufrufen", u"run <Save settings>",
        u"lancer <Enregistrer les paramètres>", u"ejecute <Guardar ajustes>",
        u"eseguire <Salva impostazioni>", u"uruchom <Zapisz ustawienia>"},

    // grids
    {u"Zeit", u"Time", u"Heure", u"Hora", u"Ora", u"Czas"},
    {u"Art", u"Type", u"Type", u"Tipo", u"Tipo", u"Rodzaj"},
    {u"Status", u"Status", u"Statut", u"Estado", u"Stato", u"Status"},
    {u"Stand:", u"As of:", u"État au :", u"Estado a:", u"Aggiornato al:", u"Stan na:"},
    {u"Stand: ", u"As of: ", u"État au : ", u"Estado a: ", u"Aggiornato al: ", u"Stan na: "},
    {u"Konto", u"Account", u"Compte", u"Cuenta", u"Conto", u"Konto"},
    {u"Abrechnung", u"Period", u"Période", u"Período", u"Periodo", u"Rozliczenie"},
    {u"Jahr", u"Year", u"Année", u"Año", u"Anno", u"Rok"},
    {u"Urlaubskonten", u"Vacation accounts", u"Comptes de congés", u"Cuentas de vacaciones",
        u"Conti ferie", u"Konta urlopowe"},
    {u"Wert", u"Value", u"Valeur", u"Valor", u"Valore", u"Wartość"},
    {u"Antrag", u"Request", u"Demande", u"Solicitud", u"Richiesta", u"Wniosek"},
    {u"Fortschritt", u"Progress", u"Avancement", u"Progreso", u"Avanzamento", u"Postęp"},
};

// Turns one zero-terminated UTF-16 text into a single-quoted SQL string literal; for example,
// Motif d'absence becomes 'Motif d''absence'.
QString literal(const char16_t *text)
{
    // With no length given, fromUtf16 reads up to the terminating zero, so each literal in kTexts
    // is taken whole, including non-ASCII letters such as ą or é.
    QString s = QString::fromUtf16(text);
    // In SQL a quote inside a single-quoted string is written twice; without this, the apostrophe
    // in "pas d'Internet" or "Motif d'absence" would end the string early and break that INSERT
    // and every statement after it.
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    // The enclosing quotes are added only after the doubling, so they are not doubled themselves.
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

} // namespace

// Rebuilds the whole script from kTexts on each call and returns it as one string; nothing is
// cached, and since the table is constant, every call returns the same text.
QString DemoLangFile::script()
{
    // Dropping first makes the script repeatable: a plain CREATE TABLE fails when the table
    // already exists, and keeping the old table would pile up duplicate rows. All six columns are
    // TEXT, and there is no key or unique constraint, so duplicate German keys would be stored
    // without complaint.
    QString sql = QStringLiteral("DROP TABLE IF EXISTS VYAPPLANG ;\n"
                                 "CREATE TABLE VYAPPLANG ( GER TEXT , ENG TEXT , FRA TEXT , "
                                 "SPA TEXT , ITA TEXT , POL TEXT ) ;\n");
    // One INSERT per entry, in the order of kTexts, so the table ends up with exactly as many rows
    // as kTexts has entries. No entry is filtered or merged, even when the translations equal the
    // key, as with "VY" or "<<".
    for (const Translation &t : kTexts) {
        // Naming the columns makes each value land in its column by name, not by the table's
        // physical column order.
        sql += QStringLiteral("INSERT INTO VYAPPLANG ( GER , ENG , FRA , SPA , ITA , POL ) "
                              "VALUES ( ");
        // The six values follow the column order, separated by " , " and closed by " ) ;" and a
        // line break. The entry Tag, Day, Jour, Día, Giorno, Dzień yields VALUES ( 'Tag' , 'Day' ,
        // 'Jour' , 'Día' , 'Giorno' , 'Dzień' ) ;, where the non-ASCII letters stay as they are in
        // the QString.
        sql += literal(t.ger) + QStringLiteral(" , ") + literal(t.eng) + QStringLiteral(" , ")
            + literal(t.fra) + QStringLiteral(" , ") + literal(t.spa) + QStringLiteral(" , ")
            + literal(t.ita) + QStringLiteral(" , ") + literal(t.pol) + QStringLiteral(" ) ;\n");
    }
    return sql;
}
