; The NSIS peer of the installation benchmark: every file of one flat payload folder into
; $PROGRAMFILES\KavrinNSIS, zlib-compressed, run silently (/S) by bench/run.
;
;   makensis -DPAYLOAD=DIR -DOUTFILE=FILE bench/nsis/install.nsi

Unicode false
SetCompressor zlib
Name "KavrinNSIS"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\KavrinNSIS"
RequestExecutionLevel admin
ShowInstDetails nevershow

Section "Payload"
  SetOutPath "$INSTDIR"
  File "${PAYLOAD}/*"
SectionEnd
