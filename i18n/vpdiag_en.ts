<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Form1</name>
    <message>
        <source>Diagnostics VR - VP diesel pumps</source>
        <extracomment>Window title.</extracomment>
        <translation>VR/VP diesel pump diagnostics</translation>
    </message>
    <message>
        <source>Start communication </source>
        <extracomment>Button: wakes the pump&apos;s control unit and reads its identification.</extracomment>
        <translation>Start communication</translation>
    </message>
    <message>
        <source>Check for errors </source>
        <extracomment>Button: reads the fault memory.</extracomment>
        <translation>Check for faults</translation>
    </message>
    <message>
        <source>Clear errors </source>
        <extracomment>Button: clears the fault memory after a confirmation.</extracomment>
        <translation>Clear faults</translation>
    </message>
    <message>
        <source>Errors</source>
        <extracomment>Frame around the fault buttons.</extracomment>
        <translation>Faults</translation>
    </message>
    <message>
        <source>Errors not found</source>
        <translation>No faults found</translation>
    </message>
    <message>
        <source>Bosch number  </source>
        <extracomment>Caption of an identification field; the field below it is the unit&apos;s data.</extracomment>
        <translation>Bosch number</translation>
    </message>
    <message>
        <source>Id number </source>
        <extracomment>Caption of an identification field; keep it short, the caption is narrow.</extracomment>
        <translation>ID number</translation>
    </message>
    <message>
        <source>Original number</source>
        <extracomment>Caption of an identification field.</extracomment>
        <translation>Original number</translation>
    </message>
    <message>
        <source>Serial number  </source>
        <extracomment>Caption of an identification field.</extracomment>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Настройки</source>
        <extracomment>Menu: the port choice.</extracomment>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Помощь</source>
        <extracomment>Menu.</extracomment>
        <translation>Help</translation>
    </message>
    <message>
        <source>Выход</source>
        <extracomment>Menu item: closes the window.</extracomment>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Подключение</source>
        <extracomment>Help menu item: shows how to wire the pump.</extracomment>
        <translation>Connection</translation>
    </message>
    <message>
        <source>Tools</source>
        <extracomment>Menu after Help.</extracomment>
        <translation>Tools</translation>
    </message>
    <message>
        <source>Language</source>
        <extracomment>Submenu of Tools.</extracomment>
        <translation>Language</translation>
    </message>
    <message>
        <source>As specified</source>
        <extracomment>Language choice: every text as the tool originally shows it.</extracomment>
        <translation>As specified</translation>
    </message>
    <message>
        <source>English</source>
        <extracomment>Language choice: keep the language&apos;s own name.</extracomment>
        <translation>English</translation>
    </message>
    <message>
        <source>Русский</source>
        <extracomment>Language choice: keep the language&apos;s own name.</extracomment>
        <translation>Русский</translation>
    </message>
    <message>
        <source>About vpdiag…</source>
        <extracomment>Menu item.</extracomment>
        <translation>About vpdiag…</translation>
    </message>
    <message>
        <source>Link status</source>
        <extracomment>What a screen reader calls the status line below the fault descriptions.</extracomment>
        <translation>Link status</translation>
    </message>
</context>
<context>
    <name>vpdiag</name>
    <message>
        <source>Проверка Ошибок</source>
        <extracomment>Shown in the description area while the fault memory is read.</extracomment>
        <translation>Checking for faults</translation>
    </message>
    <message>
        <source>Сетчик ошибок </source>
        <extracomment>Tool tip of a fault button, followed by how often the fault occurred. Keep the trailing blank.</extracomment>
        <translation>Fault count </translation>
    </message>
    <message>
        <source>Cannot open file port.ini</source>
        <extracomment>Error box; port.ini names the serial port.</extracomment>
        <translation>Cannot open file port.ini</translation>
    </message>
    <message>
        <source>Cannot create file port.ini</source>
        <extracomment>Error box.</extracomment>
        <translation>Cannot create file port.ini</translation>
    </message>
    <message>
        <source>Unable to open com port</source>
        <extracomment>Error box, followed by the system&apos;s error code.</extracomment>
        <translation>Unable to open the serial port</translation>
    </message>
    <message>
        <source>SetupComm function failed</source>
        <extracomment>Error box, followed by the system&apos;s error code.</extracomment>
        <translation>Setting up the serial port failed</translation>
    </message>
    <message>
        <source>SetCommState function failed</source>
        <extracomment>Error box: baud rate, parity, stop bits.</extracomment>
        <translation>Setting the line parameters failed</translation>
    </message>
    <message>
        <source>SetCommTimeouts failed</source>
        <extracomment>Error box.</extracomment>
        <translation>Setting the port time-outs failed</translation>
    </message>
    <message>
        <source>PurgeComm function failed</source>
        <extracomment>Error box.</extracomment>
        <translation>Clearing the port buffers failed</translation>
    </message>
    <message>
        <source>EscapeCommFunction function failed</source>
        <extracomment>Error box: the break that wakes the control unit.</extracomment>
        <translation>Sending the wake-up break failed</translation>
    </message>
    <message>
        <source>WriteFile function failed</source>
        <extracomment>Error box.</extracomment>
        <translation>Writing to the port failed</translation>
    </message>
    <message>
        <source>ReadFile function failed</source>
        <extracomment>Error box.</extracomment>
        <translation>Reading from the port failed</translation>
    </message>
    <message>
        <source>ClearCommError function failed</source>
        <extracomment>Error box.</extracomment>
        <translation>Reading the port status failed</translation>
    </message>
    <message>
        <source>%1 (win error code: %2)</source>
        <extracomment>Error box: %1 is the failed step, %2 the system&apos;s error number.</extracomment>
        <translation>%1 (error code: %2)</translation>
    </message>
</context>
<context>
    <name>vpdiag::CheckAdapter</name>
    <message>
        <source>The adapter works: its echo comes back equal and within a few milliseconds.</source>
        <translation>The adapter works: its echo comes back equal and within a few milliseconds.</translation>
    </message>
    <message>
        <source>Warning: the echo comes back up to %1 ms late. The adapter&apos;s latency timer holds what it receives, and the dialogue may break off. Set the latency timer to 1 ms: on Windows in Device Manager, the adapter&apos;s Port Settings, Advanced, Latency Timer, then plug it in again; on Linux this tool asks the driver for it (the low-latency flag), or write 1 to /sys/bus/usb-serial/devices/ttyUSB0/latency_timer as root.</source>
        <extracomment>%1: the largest echo delay in ms.</extracomment>
        <translation>Warning: the echo comes back up to %1 ms late. The adapter&apos;s latency timer holds what it receives, and the dialogue may break off. Set the latency timer to 1 ms: on Windows in Device Manager, the adapter&apos;s Port Settings, Advanced, Latency Timer, then plug it in again; on Linux this tool asks the driver for it (the low-latency flag), or write 1 to /sys/bus/usb-serial/devices/ttyUSB0/latency_timer as root.</translation>
    </message>
    <message>
        <source>Warning: the echo comes back up to %1 ms late, and the dialogue may break off. Try another USB port or adapter.</source>
        <extracomment>%1: the largest echo delay in ms.</extracomment>
        <translation>Warning: the echo comes back up to %1 ms late, and the dialogue may break off. Try another USB port or adapter.</translation>
    </message>
    <message>
        <source>No echo: the adapter&apos;s K-line side has no +12 V on pin 7, or it is not a K-line adapter. Check pin 7 (+12 V) and pin 6 (ground), and that this is the adapter&apos;s port.</source>
        <translation>No echo: the adapter&apos;s K-line side has no +12 V on pin 7, or it is not a K-line adapter. Check pin 7 (+12 V) and pin 6 (ground), and that this is the adapter&apos;s port.</translation>
    </message>
    <message>
        <source>The echo differs from what was written: the adapter does not keep 9600 baud, 8 data bits, even parity. Try another adapter.</source>
        <translation>The echo differs from what was written: the adapter does not keep 9600 baud, 8 data bits, even parity. Try another adapter.</translation>
    </message>
    <message>
        <source>The port did not open: %1</source>
        <extracomment>%1: the port&apos;s error.</extracomment>
        <translation>The port did not open: %1</translation>
    </message>
    <message>
        <source>Port %1 opened</source>
        <extracomment>%1: the port&apos;s name.</extracomment>
        <translation>Port %1 opened</translation>
    </message>
    <message>
        <source>(driver %1)</source>
        <extracomment>%1: the driver&apos;s name, e.g. ftdi_sio.</extracomment>
        <translation>(driver %1)</translation>
    </message>
    <message>
        <source>Echo: %1 of %2 bytes came back</source>
        <extracomment>%1 of %2 bytes written came back.</extracomment>
        <translation>Echo: %1 of %2 bytes came back</translation>
    </message>
    <message>
        <source>, equal to what was written</source>
        <translation>, equal to what was written</translation>
    </message>
    <message>
        <source>, different from what was written</source>
        <translation>, different from what was written</translation>
    </message>
    <message>
        <source>Echo delay: median %1 ms, largest %2 ms</source>
        <translation>Echo delay: median %1 ms, largest %2 ms</translation>
    </message>
    <message>
        <source>Break: accepted by the driver</source>
        <translation>Break: accepted by the driver</translation>
    </message>
    <message>
        <source>Break: refused by the driver (error %1)</source>
        <extracomment>%1: the system&apos;s error number.</extracomment>
        <translation>Break: refused by the driver (error %1)</translation>
    </message>
    <message>
        <source>Low-latency flag: set</source>
        <translation>Low-latency flag: set</translation>
    </message>
    <message>
        <source>Low-latency flag: refused by the driver</source>
        <translation>Low-latency flag: refused by the driver</translation>
    </message>
    <message>
        <source>Low-latency flag: does not apply here</source>
        <translation>Low-latency flag: does not apply here</translation>
    </message>
    <message>
        <source>Latency timer of the FTDI adapter: %1 ms</source>
        <extracomment>%1: the FTDI adapter&apos;s LatencyTimer setting in ms (Windows registry).</extracomment>
        <translation>Latency timer of the FTDI adapter: %1 ms</translation>
    </message>
</context>
<context>
    <name>vpdiag::Form1</name>
    <message>
        <source>About vpdiag</source>
        <extracomment>Title of the About box.</extracomment>
        <translation>About vpdiag</translation>
    </message>
    <message>
        <source>vpdiag %1
K-line diagnostic tester for VR/VP distributor pump control units.

Free software under the GNU General Public License, version 3 or later (GPL-3.0-or-later). It comes with no warranty.

%2</source>
        <extracomment>About box: %1 is the version, %2 the maker&apos;s web page.</extracomment>
        <translation>vpdiag %1
K-line diagnostic tester for VR/VP distributor pump control units.

Free software under the GNU General Public License, version 3 or later (GPL-3.0-or-later). It comes with no warranty.

%2</translation>
    </message>
    <message>
        <source>Подключение к насосу</source>
        <extracomment>Title of the wiring message box.</extracomment>
        <translation>Connecting the pump</translation>
    </message>
    <message>
        <source>Контакт 6 масса, Контакт 7 +12 вольт, Контакт 9 К-line</source>
        <extracomment>Wiring message. The source writes K-line with a Cyrillic capital Ka; translations use the Latin K.</extracomment>
        <translation>Pin 6 ground, pin 7 +12 V, pin 9 K-line</translation>
    </message>
    <message>
        <source>Стереть ошибки в памяти блока управления?</source>
        <extracomment>Confirmation before the fault memory is cleared.</extracomment>
        <translation>Clear the faults stored in the control unit?</translation>
    </message>
    <message>
        <source>Protocol trace…</source>
        <translation>Protocol trace…</translation>
    </message>
    <message>
        <source>Fault code %1</source>
        <extracomment>What a screen reader says of a fault button; %1 is its code, e.g. 0x5A.</extracomment>
        <translation>Fault code %1</translation>
    </message>
    <message>
        <source>Fault description</source>
        <extracomment>What a screen reader calls the text box with the fault descriptions.</extracomment>
        <translation>Fault description</translation>
    </message>
    <message>
        <source>Check adapter…</source>
        <extracomment>Tools menu item: the adapter check (echo, delay, break) before a dialogue.</extracomment>
        <translation>Check adapter…</translation>
    </message>
    <message>
        <source>Check adapter</source>
        <extracomment>Title of the adapter check&apos;s message boxes (Tools &gt; Check adapter…).</extracomment>
        <translation>Check adapter</translation>
    </message>
    <message>
        <source>Choose the adapter&apos;s port in the Settings menu first.</source>
        <translation>Choose the adapter&apos;s port in the Settings menu first.</translation>
    </message>
    <message>
        <source>The check closes the port, and the dialogue with the unit ends. Check the adapter now?</source>
        <extracomment>Asked before the adapter check when a dialogue with the unit runs.</extracomment>
        <translation>The check closes the port, and the dialogue with the unit ends. Check the adapter now?</translation>
    </message>
</context>
<context>
    <name>vpdiag::History</name>
    <message>
        <source>The history server %1 cannot be reached: %2</source>
        <translation>The history server %1 cannot be reached: %2</translation>
    </message>
    <message>
        <source>The history server %1: %2</source>
        <translation>The history server %1: %2</translation>
    </message>
    <message>
        <source>Cannot create the folder %1 for the history.</source>
        <translation>Cannot create the folder %1 for the history.</translation>
    </message>
    <message>
        <source>Cannot open the history file %1: %2</source>
        <translation>Cannot open the history file %1: %2</translation>
    </message>
    <message>
        <source>no write-ahead log</source>
        <translation>no write-ahead log</translation>
    </message>
    <message>
        <source>The history file %1: %2</source>
        <translation>The history file %1: %2</translation>
    </message>
    <message>
        <source>Readings are kept on this computer until the server answers.</source>
        <translation>Readings are kept on this computer until the server answers.</translation>
    </message>
    <message>
        <source>The history file %1 is locked by another program: %2</source>
        <translation>The history file %1 is locked by another program: %2</translation>
    </message>
    <message>
        <source>Cannot write to the history file %1 (disk full, or the file may not grow): %2</source>
        <translation>Cannot write to the history file %1 (disk full, or the file may not grow): %2</translation>
    </message>
    <message>
        <source>The history file %1 is read-only: %2</source>
        <translation>The history file %1 is read-only: %2</translation>
    </message>
    <message>
        <source>Cannot write to the history file %1: %2</source>
        <translation>Cannot write to the history file %1: %2</translation>
    </message>
    <message>
        <source>The reading is kept on this computer and goes to the server when it answers.</source>
        <translation>The reading is kept on this computer and goes to the server when it answers.</translation>
    </message>
    <message>
        <source>Cannot read the queue in %1: %2</source>
        <translation>Cannot read the queue in %1: %2</translation>
    </message>
    <message>
        <source>The history server %1 went away: %2</source>
        <translation>The history server %1 went away: %2</translation>
    </message>
    <message>
        <source>Showing the readings of this computer only.</source>
        <translation>Showing the readings of this computer only.</translation>
    </message>
    <message>
        <source>row %1 holds the fault text &quot;%2&quot;, which cannot be read</source>
        <translation>row %1 holds the fault text &quot;%2&quot;, which cannot be read</translation>
    </message>
    <message>
        <source>the history was written by a newer version of vpdiag (schema %1, this version knows schema %2). Nothing was written to it; update vpdiag.</source>
        <translation>the history was written by a newer version of vpdiag (schema %1, this version knows schema %2). Nothing was written to it; update vpdiag.</translation>
    </message>
    <message>
        <source>cannot bring the history to schema %1: %2</source>
        <translation>cannot bring the history to schema %1: %2</translation>
    </message>
    <message>
        <source>No home folder is known for the history: set HOME.</source>
        <translation>No home folder is known for the history: set HOME.</translation>
    </message>
    <message>
        <source>this vpdiag was built without a PostgreSQL client (libpq)</source>
        <translation>this vpdiag was built without a PostgreSQL client (libpq)</translation>
    </message>
</context>
<context>
    <name>vpdiag::HistoryModel</name>
    <message>
        <source>Identification</source>
        <translation>Identification</translation>
    </message>
    <message>
        <source>Fault codes</source>
        <translation>Fault codes</translation>
    </message>
    <message>
        <source>Clear confirmed</source>
        <translation>Clear confirmed</translation>
    </message>
    <message>
        <source>%1 ×%2</source>
        <translation>%1 ×%2</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Reading</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Faults</source>
        <translation>Faults</translation>
    </message>
</context>
<context>
    <name>vpdiag::HistoryWindow</name>
    <message>
        <source>History</source>
        <extracomment>Title of the History window.</extracomment>
        <translation>History</translation>
    </message>
    <message>
        <source>From</source>
        <extracomment>Date filter: only readings on or after the date beside it.</extracomment>
        <translation>From</translation>
    </message>
    <message>
        <source>To</source>
        <extracomment>Date filter: only readings on or before the date beside it.</extracomment>
        <translation>To</translation>
    </message>
    <message>
        <source>Readings</source>
        <extracomment>Tab: the list of past readings.</extracomment>
        <translation>Readings</translation>
    </message>
    <message>
        <source>This pump</source>
        <extracomment>Tab: one pump&apos;s fault answers side by side.</extracomment>
        <translation>This pump</translation>
    </message>
    <message>
        <source>Compare this pump</source>
        <extracomment>Button: shows the chosen reading&apos;s pump on the tab &quot;This pump&quot;.</extracomment>
        <translation>Compare this pump</translation>
    </message>
    <message>
        <source>Open as report…</source>
        <translation>Open as report…</translation>
    </message>
    <message>
        <source>Export CSV…</source>
        <translation>Export CSV…</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Choose a reading of the pump first.</source>
        <translation>Choose a reading of the pump first.</translation>
    </message>
    <message numerus="yes">
        <source>Serial number %1, Bosch number %2: %n fault answer(s)</source>
        <extracomment>Above the pump&apos;s table: %n is how many fault answers it shows.</extracomment>
        <translation>
            <numerusform>Serial number %1, Bosch number %2: %n fault answer</numerusform>
            <numerusform>Serial number %1, Bosch number %2: %n fault answers</numerusform>
        </translation>
    </message>
    <message>
        <source>%1
after a clear</source>
        <translation>%1
after a clear</translation>
    </message>
    <message>
        <source>%1 (came)</source>
        <translation>%1 (came)</translation>
    </message>
    <message>
        <source>went</source>
        <translation>went</translation>
    </message>
    <message>
        <source>%1 (came back)</source>
        <translation>%1 (came back)</translation>
    </message>
    <message>
        <source>Choose a reading first.</source>
        <translation>Choose a reading first.</translation>
    </message>
    <message>
        <source>The reading is no longer in the history.</source>
        <translation>The reading is no longer in the history.</translation>
    </message>
    <message>
        <source>Export CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>Cannot export to &quot;%1&quot;: %2</source>
        <translation>Cannot export to &quot;%1&quot;: %2</translation>
    </message>
</context>
<context>
    <name>vpdiag::ReadingsController</name>
    <message>
        <source>Tools</source>
        <extracomment>Menu after Помощь: reports, the history, the languages.</extracomment>
        <translation>Tools</translation>
    </message>
    <message>
        <source>Save report…</source>
        <extracomment>Menu item: the current reading as PDF, text or JSON.</extracomment>
        <translation>Save report…</translation>
    </message>
    <message>
        <source>Print…</source>
        <extracomment>Menu item: prints the current reading&apos;s report.</extracomment>
        <translation>Print…</translation>
    </message>
    <message>
        <source>History…</source>
        <extracomment>Menu item: opens the history of readings.</extracomment>
        <translation>History…</translation>
    </message>
    <message>
        <source>Workshop…</source>
        <extracomment>Menu item: the workshop&apos;s name and address for the reports&apos; header.</extracomment>
        <translation>Workshop…</translation>
    </message>
    <message>
        <source>Built-in demo unit</source>
        <extracomment>Description of the port &quot;Demo&quot; in reports and the history.</extracomment>
        <translation>Built-in demo unit</translation>
    </message>
    <message>
        <source>The reading is not in the history:
%1</source>
        <extracomment>Message box that does not block; %1 says why.</extracomment>
        <translation>The reading is not in the history:
%1</translation>
    </message>
    <message>
        <source>History of readings</source>
        <extracomment>Title of the history&apos;s message boxes.</extracomment>
        <translation>History of readings</translation>
    </message>
    <message>
        <source>Save report</source>
        <extracomment>Dialog title.</extracomment>
        <translation>Save report</translation>
    </message>
    <message>
        <source>Nothing has been read yet: press &quot;Start communication&quot; first.</source>
        <extracomment>Message box before any reading.</extracomment>
        <translation>Nothing has been read yet: press &quot;Start communication&quot; first.</translation>
    </message>
    <message>
        <source>PDF document (*.pdf)</source>
        <extracomment>File type in the save dialog; keep the pattern.</extracomment>
        <translation>PDF document (*.pdf)</translation>
    </message>
    <message>
        <source>Plain text (*.txt)</source>
        <extracomment>File type in the save dialog; keep the pattern.</extracomment>
        <translation>Plain text (*.txt)</translation>
    </message>
    <message>
        <source>JSON (*.json)</source>
        <extracomment>File type in the save dialog; keep the pattern.</extracomment>
        <translation>JSON (*.json)</translation>
    </message>
    <message>
        <source>Customer:</source>
        <extracomment>Job note of a report.</extracomment>
        <translation>Customer:</translation>
    </message>
    <message>
        <source>Vehicle:</source>
        <extracomment>Job note of a report.</extracomment>
        <translation>Vehicle:</translation>
    </message>
    <message>
        <source>Registration:</source>
        <extracomment>Job note of a report: the vehicle&apos;s registration number.</extracomment>
        <translation>Registration:</translation>
    </message>
    <message>
        <source>Print</source>
        <extracomment>Dialog title.</extracomment>
        <translation>Print</translation>
    </message>
    <message>
        <source>The history cannot be opened.</source>
        <extracomment>Message box.</extracomment>
        <translation>The history cannot be opened.</translation>
    </message>
    <message>
        <source>Workshop</source>
        <extracomment>Dialog title: the workshop&apos;s header for reports.</extracomment>
        <translation>Workshop</translation>
    </message>
    <message>
        <source>Name:</source>
        <extracomment>The workshop&apos;s name.</extracomment>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Address:</source>
        <extracomment>The workshop&apos;s address.</extracomment>
        <translation>Address:</translation>
    </message>
</context>
<context>
    <name>vpdiag::Report</name>
    <message>
        <source>Diagnosis report</source>
        <extracomment>Title of a report.</extracomment>
        <translation>Diagnosis report</translation>
    </message>
    <message>
        <source>Date</source>
        <extracomment>Report: when the reading was finished.</extracomment>
        <translation>Date</translation>
    </message>
    <message>
        <source>Tool version</source>
        <extracomment>Report: the version of this program that made the reading.</extracomment>
        <translation>Tool version</translation>
    </message>
    <message>
        <source>Port</source>
        <extracomment>Report: the serial port (or the demo unit) the reading came through.</extracomment>
        <translation>Port</translation>
    </message>
    <message>
        <source>Customer</source>
        <extracomment>Report: the job&apos;s customer.</extracomment>
        <translation>Customer</translation>
    </message>
    <message>
        <source>Vehicle</source>
        <extracomment>Report: the job&apos;s vehicle.</extracomment>
        <translation>Vehicle</translation>
    </message>
    <message>
        <source>Registration</source>
        <extracomment>Report: the vehicle&apos;s registration number.</extracomment>
        <translation>Registration</translation>
    </message>
    <message>
        <source>Identification</source>
        <extracomment>Report: heading of the control unit&apos;s identification.</extracomment>
        <translation>Identification</translation>
    </message>
    <message>
        <source>Original number</source>
        <extracomment>Report: caption of an identification field, as the window&apos;s caption.</extracomment>
        <translation>Original number</translation>
    </message>
    <message>
        <source>Serial number</source>
        <extracomment>Report: caption of an identification field, as the window&apos;s caption.</extracomment>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Id number</source>
        <extracomment>Report: caption of an identification field, as the window&apos;s caption.</extracomment>
        <translation>Id number</translation>
    </message>
    <message>
        <source>Bosch number</source>
        <extracomment>Report: caption of an identification field, as the window&apos;s caption.</extracomment>
        <translation>Bosch number</translation>
    </message>
    <message>
        <source>Fault codes</source>
        <extracomment>Report: heading of the stored fault codes.</extracomment>
        <translation>Fault codes</translation>
    </message>
    <message>
        <source>Not read</source>
        <extracomment>Report: the fault memory was not read in this reading.</extracomment>
        <translation>Not read</translation>
    </message>
    <message>
        <source>Errors not found</source>
        <extracomment>Report: the unit holds no faults; as the window says it.</extracomment>
        <translation>Errors not found</translation>
    </message>
    <message>
        <source>Stored fault codes: %1</source>
        <extracomment>Report: %1 is how many fault codes the unit holds.</extracomment>
        <translation>Stored fault codes: %1</translation>
    </message>
    <message>
        <source>Fault %1</source>
        <extracomment>Report: heading of one fault; %1 is its code, e.g. 0x5A.</extracomment>
        <translation>Fault %1</translation>
    </message>
    <message>
        <source>Occurrences: %1</source>
        <extracomment>Report: %1 is how often the unit saw the fault (its counter).</extracomment>
        <translation>Occurrences: %1</translation>
    </message>
    <message>
        <source>Fault memory cleared</source>
        <extracomment>Report: heading of the times the fault memory was cleared.</extracomment>
        <translation>Fault memory cleared</translation>
    </message>
    <message>
        <source>None</source>
        <extracomment>Report: under &quot;Fault memory cleared&quot; when it was not cleared.</extracomment>
        <translation>None</translation>
    </message>
    <message>
        <source>Cannot save the report as &quot;%1&quot;: choose a name ending in .pdf, .txt or .json.</source>
        <extracomment>%1 is the file name the user gave.</extracomment>
        <translation>Cannot save the report as &quot;%1&quot;: choose a name ending in .pdf, .txt or .json.</translation>
    </message>
    <message>
        <source>Cannot save the report to &quot;%1&quot;: %2</source>
        <extracomment>%1 is the file name, %2 the system&apos;s reason.</extracomment>
        <translation>Cannot save the report to &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>Unknown fault code %1</source>
        <extracomment>Report: the description of a code that the fault catalogue has no entry for; %1 is the code, e.g. 0x60.</extracomment>
        <translation>Unknown fault code %1</translation>
    </message>
    <message>
        <source>The window shows no button for this code.</source>
        <extracomment>Report: under a fault that the unit holds but the main window has no button for.</extracomment>
        <translation>The window shows no button for this code.</translation>
    </message>
    <message>
        <source>the PDF could not be made (error %1)</source>
        <extracomment>Why a report could not be saved, after &quot;Cannot save the report to …:&quot;; %1 is the PDF library&apos;s error number.</extracomment>
        <translation>the PDF could not be made (error %1)</translation>
    </message>
</context>
<context>
    <name>vpdiag::StatusLine</name>
    <message>
        <source>Port closed</source>
        <translation>Port closed</translation>
    </message>
    <message>
        <source>Port open</source>
        <translation>Port open</translation>
    </message>
    <message>
        <source>Waking the unit…</source>
        <translation>Waking the unit…</translation>
    </message>
    <message>
        <source>Waiting for the unit&apos;s synchronisation…</source>
        <translation>Waiting for the unit&apos;s synchronisation…</translation>
    </message>
    <message>
        <source>Stalled: no more blocks from the unit</source>
        <translation>Stalled: no more blocks from the unit</translation>
    </message>
    <message>
        <source>Adapter lost</source>
        <translation>Adapter lost</translation>
    </message>
    <message>
        <source>No answer from the unit. Is the ignition on? Are pins 6 (ground), 7 (+12 V) and 9 (K-line) connected? Is the adapter plugged in, and is this its port?</source>
        <translation>No answer from the unit. Is the ignition on? Are pins 6 (ground), 7 (+12 V) and 9 (K-line) connected? Is the adapter plugged in, and is this its port?</translation>
    </message>
    <message>
        <source>Permission denied: add your user to the group dialout (sudo usermod -aG dialout $USER), then log out and in again.</source>
        <translation>Permission denied: add your user to the group dialout (sudo usermod -aG dialout $USER), then log out and in again.</translation>
    </message>
    <message>
        <source>The port is busy: another program holds it. Close that program.</source>
        <translation>The port is busy: another program holds it. Close that program.</translation>
    </message>
    <message>
        <source>No such port: plug the adapter in, or choose its port in the menu.</source>
        <translation>No such port: plug the adapter in, or choose its port in the menu.</translation>
    </message>
    <message>
        <source>The adapter went away. Plug it back in and press Start communication.</source>
        <translation>The adapter went away. Plug it back in and press Start communication.</translation>
    </message>
    <message>
        <source>No echo: the adapter does not echo the tester&apos;s bytes, or the K-line is not wired.</source>
        <translation>No echo: the adapter does not echo the tester&apos;s bytes, or the K-line is not wired.</translation>
    </message>
    <message>
        <source>The unit&apos;s answers do not match: check the K-line wiring, the ground and the adapter.</source>
        <translation>The unit&apos;s answers do not match: check the K-line wiring, the ground and the adapter.</translation>
    </message>
    <message>
        <source>no port</source>
        <translation>no port</translation>
    </message>
    <message>
        <source>normal priority</source>
        <translation>normal priority</translation>
    </message>
    <message>
        <source>real-time priority</source>
        <translation>real-time priority</translation>
    </message>
    <message>
        <source>Linked: %1 blocks, %2 blocks/s</source>
        <translation>Linked: %1 blocks, %2 blocks/s</translation>
    </message>
    <message>
        <source>The unit holds fault codes this tool has no button for: %1</source>
        <extracomment>Status line: the unit&apos;s fault answer held codes outside the buttons (another code, or a record past the 15th); %1 lists them, e.g. &quot;0x60, 0xFF&quot;.</extracomment>
        <translation>The unit holds fault codes this tool has no button for: %1</translation>
    </message>
    <message>
        <source>The port does not take DTR and RTS (error %1): they stay as the adapter has them.</source>
        <extracomment>Status line: the serial port refused to clear its modem lines; %1 is the system&apos;s error number. The K-line dialogue goes on.</extracomment>
        <translation>The port does not take DTR and RTS (error %1): they stay as the adapter has them.</translation>
    </message>
    <message>
        <source>time-critical priority</source>
        <translation>time-critical priority</translation>
    </message>
    <message>
        <source>MMCSS</source>
        <translation>MMCSS</translation>
    </message>
    <message>
        <source>time-critical priority, MMCSS</source>
        <translation>time-critical priority, MMCSS</translation>
    </message>
    <message>
        <source>No answer from the unit: the adapter echoes, but the unit did not answer the wake-up. Is the ignition on? Are pins 6 (ground), 7 (+12 V) and 9 (K-line) connected? Some adapters send no break (copies of PL2303 and CH340 chips): try another adapter.</source>
        <translation>No answer from the unit: the adapter echoes, but the unit did not answer the wake-up. Is the ignition on? Are pins 6 (ground), 7 (+12 V) and 9 (K-line) connected? Some adapters send no break (copies of PL2303 and CH340 chips): try another adapter.</translation>
    </message>
    <message>
        <source>No answer from the unit, and no echo: the adapter&apos;s K-line side has no +12 V on pin 7, or it is not a K-line adapter. Are pins 6 (ground), 7 (+12 V) and 9 (K-line) connected, and is this the adapter&apos;s port?</source>
        <translation>No answer from the unit, and no echo: the adapter&apos;s K-line side has no +12 V on pin 7, or it is not a K-line adapter. Are pins 6 (ground), 7 (+12 V) and 9 (K-line) connected, and is this the adapter&apos;s port?</translation>
    </message>
    <message>
        <source>Echoes up to %1 ms late, likely from the adapter&apos;s latency timer. Set it to 1 ms: on Windows in Device Manager, the adapter&apos;s Port Settings, Advanced, Latency Timer, then plug it in again; on Linux this tool sets it through the driver&apos;s low-latency flag where the driver lets it (vpdiag-cli check-adapter says whether it did).</source>
        <extracomment>Status line: the echoes of the tester&apos;s bytes come late; %1 is the largest delay of the last 50 in ms. A USB adapter&apos;s latency timer (FTDI: 16 ms by default) is the likely cause.</extracomment>
        <translation>Echoes up to %1 ms late, likely from the adapter&apos;s latency timer. Set it to 1 ms: on Windows in Device Manager, the adapter&apos;s Port Settings, Advanced, Latency Timer, then plug it in again; on Linux this tool sets it through the driver&apos;s low-latency flag where the driver lets it (vpdiag-cli check-adapter says whether it did).</translation>
    </message>
    <message>
        <source>%1 went away right after it appeared, likely taken by brltty. brltty, installed here, takes CH340 and CP210x adapters for braille displays. If you use no braille display, remove it (sudo apt remove brltty) and plug the adapter in again.</source>
        <extracomment>Status line: %1 is the adapter&apos;s device, gone right after it appeared; brltty (a braille display driver) is installed.</extracomment>
        <translation>%1 went away right after it appeared, likely taken by brltty. brltty, installed here, takes CH340 and CP210x adapters for braille displays. If you use no braille display, remove it (sudo apt remove brltty) and plug the adapter in again.</translation>
    </message>
    <message>
        <source>The adapter&apos;s latency timer is set to %1 ms: the unit&apos;s answers may come too late and the dialogue break off. Set it to 1 ms in Device Manager, the adapter&apos;s Port Settings, Advanced, Latency Timer, then plug the adapter in again.</source>
        <extracomment>Status line, Windows: the FTDI adapter&apos;s latency timer setting (%1, in ms; 16 by default) holds each received byte that long.</extracomment>
        <translation>The adapter&apos;s latency timer is set to %1 ms: the unit&apos;s answers may come too late and the dialogue break off. Set it to 1 ms in Device Manager, the adapter&apos;s Port Settings, Advanced, Latency Timer, then plug the adapter in again.</translation>
    </message>
</context>
<context>
    <name>vpdiag::TraceWindow</name>
    <message>
        <source>Protocol trace</source>
        <translation>Protocol trace</translation>
    </message>
    <message>
        <source>Follow the end</source>
        <translation>Follow the end</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Save…</source>
        <translation>Save…</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>Save the trace</source>
        <translation>Save the trace</translation>
    </message>
    <message>
        <source>Trace (*.trace *.txt)</source>
        <translation>Trace (*.trace *.txt)</translation>
    </message>
    <message>
        <source>Cannot write %1.</source>
        <translation>Cannot write %1.</translation>
    </message>
</context>
<context>
    <name>vpdiag::cli::PortList</name>
    <message>
        <source>%1 went away right after it appeared. brltty, installed here, takes CH340 and CP210x adapters for braille displays. If you use no braille display, remove it (sudo apt remove brltty) and plug the adapter in again.</source>
        <extracomment>%1: the device that went away, e.g. /dev/ttyUSB0.</extracomment>
        <translation>%1 went away right after it appeared. brltty, installed here, takes CH340 and CP210x adapters for braille displays. If you use no braille display, remove it (sudo apt remove brltty) and plug the adapter in again.</translation>
    </message>
</context>
<context>
    <name>vpdiag::cli::Runner</name>
    <message>
        <source>No answer from the unit within the time-out (%1 s).</source>
        <extracomment>%1: the time-out in seconds (--timeout).</extracomment>
        <translation>No answer from the unit within the time-out (%1 s).</translation>
    </message>
    <message>
        <source>Interrupted</source>
        <translation>Interrupted</translation>
    </message>
    <message>
        <source>Cannot write the trace file: %1</source>
        <extracomment>%1: why, as the system says it.</extracomment>
        <translation>Cannot write the trace file: %1</translation>
    </message>
    <message>
        <source>Opening the port %1</source>
        <extracomment>Progress; %1 is the port&apos;s name.</extracomment>
        <translation>Opening the port %1</translation>
    </message>
    <message>
        <source>Waking the unit</source>
        <translation>Waking the unit</translation>
    </message>
    <message>
        <source>Waiting for the unit</source>
        <translation>Waiting for the unit</translation>
    </message>
    <message>
        <source>Linked</source>
        <translation>Linked</translation>
    </message>
    <message>
        <source>Identification incomplete; waking the unit again</source>
        <translation>Identification incomplete; waking the unit again</translation>
    </message>
    <message>
        <source>Identification read</source>
        <translation>Identification read</translation>
    </message>
    <message>
        <source>Reading the fault codes</source>
        <translation>Reading the fault codes</translation>
    </message>
    <message>
        <source>Clearing the fault memory</source>
        <translation>Clearing the fault memory</translation>
    </message>
    <message>
        <source>Reading the fault codes again</source>
        <translation>Reading the fault codes again</translation>
    </message>
    <message>
        <source>No answer; waking the unit again</source>
        <translation>No answer; waking the unit again</translation>
    </message>
    <message>
        <source>The unit fell silent.</source>
        <translation>The unit fell silent.</translation>
    </message>
    <message>
        <source>Cleared: the unit holds no faults now</source>
        <extracomment>After &quot;clear --yes&quot;: the read that followed found no faults.</extracomment>
        <translation>Cleared: the unit holds no faults now</translation>
    </message>
    <message>
        <source>Cleared, but the unit holds these faults again:</source>
        <extracomment>After &quot;clear --yes&quot;: followed by the faults the unit holds again.</extracomment>
        <translation>Cleared, but the unit holds these faults again:</translation>
    </message>
    <message>
        <source>The history did not answer in time; the reading was not recorded.</source>
        <translation>The history did not answer in time; the reading was not recorded.</translation>
    </message>
    <message>
        <source>Interrupted; the reading was not recorded in the history.</source>
        <translation>Interrupted; the reading was not recorded in the history.</translation>
    </message>
    <message>
        <source>Cannot record the reading: this vpdiag-cli was built without the history of readings.</source>
        <translation>Cannot record the reading: this vpdiag-cli was built without the history of readings.</translation>
    </message>
    <message>
        <source>Cannot write the output: %1</source>
        <extracomment>%1: why, as the system says it.</extracomment>
        <translation>Cannot write the output: %1</translation>
    </message>
    <message>
        <source>%1 blocks were not printed: the output did not keep up.</source>
        <extracomment>%1: how many blocks; the monitor&apos;s output was not read fast enough.</extracomment>
        <translation>%1 blocks were not printed: the output did not keep up.</translation>
    </message>
    <message>
        <source>Cannot write the report: this vpdiag-cli was built without %1 reports (it writes plain text, .txt).</source>
        <extracomment>%1: the report&apos;s format (PDF, JSON) this build cannot write.</extracomment>
        <translation>Cannot write the report: this vpdiag-cli was built without %1 reports (it writes plain text, .txt).</translation>
    </message>
</context>
<context>
    <name>vpdiag::presentation::History</name>
    <message>
        <source>the file cannot be created for you alone</source>
        <extracomment>Why an export failed: the file cannot be made, or not readable by the user alone.</extracomment>
        <translation>the file cannot be created for you alone</translation>
    </message>
    <message>
        <source>History</source>
        <extracomment>Title of the History window.</extracomment>
        <translation>History</translation>
    </message>
    <message>
        <source>Time</source>
        <extracomment>Column of the History window.</extracomment>
        <translation>Time</translation>
    </message>
    <message>
        <source>Reading</source>
        <extracomment>Column of the History window: what was read (identification, faults, clear).</extracomment>
        <translation>Reading</translation>
    </message>
    <message>
        <source>Port</source>
        <extracomment>Column of the History window.</extracomment>
        <translation>Port</translation>
    </message>
    <message>
        <source>Faults</source>
        <extracomment>Column of the History window.</extracomment>
        <translation>Faults</translation>
    </message>
    <message>
        <source>Compare this pump</source>
        <extracomment>Button: the chosen reading&apos;s pump, its fault answers side by side.</extracomment>
        <translation>Compare this pump</translation>
    </message>
    <message>
        <source>Export CSV…</source>
        <extracomment>Button.</extracomment>
        <translation>Export CSV…</translation>
    </message>
    <message>
        <source>Older readings</source>
        <extracomment>Button: the next page of older readings.</extracomment>
        <translation>Older readings</translation>
    </message>
    <message>
        <source>Close</source>
        <extracomment>Button.</extracomment>
        <translation>Close</translation>
    </message>
    <message>
        <source>Identification</source>
        <extracomment>Kind of reading in the History window.</extracomment>
        <translation>Identification</translation>
    </message>
    <message>
        <source>Fault codes</source>
        <extracomment>Kind of reading in the History window.</extracomment>
        <translation>Fault codes</translation>
    </message>
    <message>
        <source>Clear confirmed</source>
        <extracomment>Kind of reading in the History window.</extracomment>
        <translation>Clear confirmed</translation>
    </message>
    <message>
        <source>%1 ×%2</source>
        <extracomment>A fault code and how often the unit counted it: &quot;0x52 ×3&quot;.</extracomment>
        <translation>%1 ×%2</translation>
    </message>
    <message>
        <source>Choose a reading of the pump first.</source>
        <extracomment>Hint under the History window&apos;s list.</extracomment>
        <translation>Choose a reading of the pump first.</translation>
    </message>
    <message>
        <source>Serial number %1, Bosch number %2: fault answers: %3</source>
        <extracomment>Above the pump&apos;s table: %3 is how many fault answers it shows.</extracomment>
        <translation>Serial number %1, Bosch number %2: fault answers: %3</translation>
    </message>
    <message>
        <source>%1, after a clear</source>
        <extracomment>A column of the pump&apos;s table: the answer&apos;s time, read after a clear.</extracomment>
        <translation>%1, after a clear</translation>
    </message>
    <message>
        <source>%1 (came)</source>
        <extracomment>A fault that came in this answer; %1 its count.</extracomment>
        <translation>%1 (came)</translation>
    </message>
    <message>
        <source>went</source>
        <extracomment>A fault the unit no longer reports.</extracomment>
        <translation>went</translation>
    </message>
    <message>
        <source>%1 (came back)</source>
        <extracomment>A fault reported again after a clear; %1 its count.</extracomment>
        <translation>%1 (came back)</translation>
    </message>
    <message>
        <source>Export CSV</source>
        <extracomment>Dialog title.</extracomment>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <extracomment>File type in the save dialog; keep the pattern.</extracomment>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>Cannot export to &quot;%1&quot;: %2</source>
        <extracomment>Message: %1 the file, %2 why.</extracomment>
        <translation>Cannot export to &quot;%1&quot;: %2</translation>
    </message>
</context>
<context>
    <name>vpdiag::presentation::Readings</name>
    <message>
        <source>Save report…</source>
        <extracomment>Menu item: the current reading as PDF, text or JSON.</extracomment>
        <translation>Save report…</translation>
    </message>
    <message>
        <source>Print report…</source>
        <extracomment>Menu item: prints the current reading&apos;s report.</extracomment>
        <translation>Print report…</translation>
    </message>
    <message>
        <source>History…</source>
        <extracomment>Menu item: opens the history of readings.</extracomment>
        <translation>History…</translation>
    </message>
    <message>
        <source>Built-in demo unit</source>
        <extracomment>Description of the port &quot;Demo&quot; in reports and the history.</extracomment>
        <translation>Built-in demo unit</translation>
    </message>
    <message>
        <source>The reading is not in the history:
%1</source>
        <extracomment>Message box; %1 says why.</extracomment>
        <translation>The reading is not in the history:
%1</translation>
    </message>
    <message>
        <source>History of readings</source>
        <extracomment>Title of the history&apos;s message boxes.</extracomment>
        <translation>History of readings</translation>
    </message>
    <message>
        <source>Save report</source>
        <extracomment>Dialog title.</extracomment>
        <translation>Save report</translation>
    </message>
    <message>
        <source>Nothing has been read yet: press &quot;Start communication&quot; first.</source>
        <extracomment>Message box before any reading.</extracomment>
        <translation>Nothing has been read yet: press &quot;Start communication&quot; first.</translation>
    </message>
    <message>
        <source>PDF document (*.pdf)</source>
        <extracomment>File type in the save dialog; keep the pattern.</extracomment>
        <translation>PDF document (*.pdf)</translation>
    </message>
    <message>
        <source>Plain text (*.txt)</source>
        <extracomment>File type in the save dialog; keep the pattern.</extracomment>
        <translation>Plain text (*.txt)</translation>
    </message>
    <message>
        <source>JSON (*.json)</source>
        <extracomment>File type in the save dialog; keep the pattern.</extracomment>
        <translation>JSON (*.json)</translation>
    </message>
    <message>
        <source>Print report</source>
        <extracomment>Dialog title.</extracomment>
        <translation>Print report</translation>
    </message>
    <message>
        <source>The history cannot be opened.</source>
        <extracomment>Message box.</extracomment>
        <translation>The history cannot be opened.</translation>
    </message>
</context>
</TS>
